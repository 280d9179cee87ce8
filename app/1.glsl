// The demo's shaders, in the composite format: each "--" line opens the
// section of one stage. The vertex stage projects the eye-space position
// with "proj" and hands the vertex colour on; the rasteriser blends the
// three corner colours across the triangle.

--vertex
#version 330 core

in vec3 position;
in vec3 color;

uniform mat4 proj;

out vec3 vertexColor;

void main()
{
    vertexColor = color;
    gl_Position = proj * vec4(position, 1.0);
}

--fragment
#version 330 core

in vec3 vertexColor;

out vec4 fragColor;

void main()
{
    fragColor = vec4(vertexColor, 1.0);
}
