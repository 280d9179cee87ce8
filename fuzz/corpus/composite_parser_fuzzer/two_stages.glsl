--vertex
#version 330 core
in vec3 position;
void main() { gl_Position = vec4(position, 1.0); }
--fragment
#version 330 core
out vec4 c;
void main() { c = vec4(1.0); }
