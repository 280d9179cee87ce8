--vertex
#version 330 core
in vec3 position;
void main() { gl_Position = vec4(position * GAIN, 1.0); }
--fragment
#version 330 core
#include "light.glsl"
out vec4 colour;
void main() { colour = vec4(light(vec3(0.0, 0.0, 1.0)), 1.0); }
