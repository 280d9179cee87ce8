// Blinn-Phong point lights.
#ifndef LIGHTING_GLSL
#define LIGHTING_GLSL
#include "varyings.glsl"
#include "surface.glsl"

struct PointLight {
    vec3 position;
    vec3 colour;
    float range;
};

uniform PointLight lights[4];
uniform int lightCount;
uniform vec3 ambient;
uniform float shininess;

vec3 shade(PointLight light, vec3 n, vec3 albedo)
{
    vec3 toLight = light.position - fs.eyePosition;
    float distance = length(toLight);
    vec3 l = toLight / distance;
    vec3 v = normalize(-fs.eyePosition);
    vec3 h = normalize(l + v);
    float attenuation = clamp(1.0 - distance / light.range, 0.0, 1.0);
    float diffuse = max(dot(n, l), 0.0);
    float specular = diffuse > 0.0 ? pow(max(dot(n, h), 0.0), shininess) : 0.0;
    return attenuation * light.colour * (albedo * diffuse + vec3(specular));
}
#endif
