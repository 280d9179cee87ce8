// The cube's shaders, in the composite format: each "--" line opens the
// section of one stage.
//
// Lighting is per fragment from one directional light in eye space: an
// ambient share plus a diffuse share that follows the cosine between the
// surface normal and the direction toward the light. Each face is flat, so
// every face comes out in one shade of its own.

--vertex
#version 330 core

in vec3 position;
in vec3 normal;

uniform mat4 modelView;
uniform mat4 projection;
// The inverse transpose of modelView's upper-left block: normals stay
// perpendicular to their faces under any model-view transform.
uniform mat3 normalMatrix;

out vec3 eyeNormal;

void main()
{
    eyeNormal = normalMatrix * normal;
    gl_Position = projection * (modelView * vec4(position, 1.0));
}

--fragment
#version 330 core

in vec3 eyeNormal;

uniform vec3 lightDirection; // toward the light, eye space, unit length
uniform vec3 lightColor;
uniform vec3 surfaceColor;
uniform float ambient;

out vec4 fragColor;

void main()
{
    float diffuse = max(dot(normalize(eyeNormal), lightDirection), 0.0);
    vec3 shade = surfaceColor * lightColor * (ambient + (1.0 - ambient) * diffuse);
    fragColor = vec4(shade, 1.0);
}
