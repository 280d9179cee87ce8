// bench/shaders/lit.glsl with its pieces in included files: a guarded file
// included three times, two #pragma once files, two levels deep.
--vertex
#version 330 core
#include "lib/varyings.glsl"
in vec3 position;
in vec3 normal;
in vec3 tangent;
in vec2 uv;

uniform mat4 proj;
uniform mat4 modelView;
uniform mat3 normalMatrix;

out VertexData {
    VERTEX_DATA_MEMBERS
} vs;

void main()
{
    vec4 eye = modelView * vec4(position, 1.0);
    vs.eyePosition = eye.xyz;
    vs.eyeNormal = normalize(normalMatrix * normal);
    vs.eyeTangent = normalize(normalMatrix * tangent);
    vs.uv = uv;
    vs.fogDepth = -eye.z;
    gl_Position = proj * eye;
}

--fragment
#version 330 core
#include "lib/varyings.glsl"
in VertexData {
    VERTEX_DATA_MEMBERS
} fs;

#include "lib/lighting.glsl"
#include "lib/surface.glsl"
#include "lib/fog.glsl"

out vec4 fragColour;

void main()
{
    vec3 albedo = texture(albedoMap, fs.uv).rgb;
    vec3 n = surfaceNormal();
    vec3 colour = ambient * albedo;
    for (int i = 0; i < lightCount && i < 4; ++i)
        colour += shade(lights[i], n, albedo);
    fragColour = vec4(fogged(colour, fs.fogDepth), 1.0);
}
