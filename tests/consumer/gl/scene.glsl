--vertex
#version 330 core
in vec2 position;
uniform mat4 transform;
void main() { gl_Position = transform * vec4(position, 0.0, 1.0); }

--fragment
#version 330 core
uniform vec4 color;
out vec4 fragColor;
void main() { fragColor = color; }
