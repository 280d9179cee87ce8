// The cube's shaders, in the composite format: each "--" line opens the
// section of one stage.
//
// Lighting is per fragment from one directional light in eye space: an
// ambient share plus a diffuse share that follows the cosine between the
// surface normal and the direction toward the light. Each face is flat, so
// every face comes out in one shade of its own, multiplied by the texture
// (white for most of it, which leaves the shade as it is).

--vertex
#version 330 core

in vec3 position;
in vec3 normal;
in vec2 uv;

uniform mat4 modelView;
uniform mat4 projection;
// The inverse transpose of modelView's upper-left block: normals stay
// perpendicular to their faces under any model-view transform.
uniform mat3 normalMatrix;

out vec3 eyeNormal;
out vec2 surfaceUv;

void main()
{
    eyeNormal = normalMatrix * normal;
    surfaceUv = uv;
    gl_Position = projection * (modelView * vec4(position, 1.0));
}

--fragment
#version 330 core

in vec3 eyeNormal;
in vec2 surfaceUv;

uniform sampler2D surfaceTexture;
uniform vec3 lightDirection; // toward the light, eye space, unit length
uniform vec3 lightColor;
uniform vec3 surfaceColor;
uniform float ambient;

out vec4 fragColor;

void main()
{
    float diffuse = max(dot(normalize(eyeNormal), lightDirection), 0.0);
    vec3 surface = surfaceColor * texture(surfaceTexture, surfaceUv).rgb;
    vec3 shade = surface * lightColor * (ambient + (1.0 - ambient) * diffuse);
    fragColor = vec4(shade, 1.0);
}
