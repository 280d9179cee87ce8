// Blinn-Phong lighting with a normal map, fog and up to four point lights:
// the size of shader a small application builds at start-up.
--vertex
#version 330 core
in vec3 position;
in vec3 normal;
in vec3 tangent;
in vec2 uv;

uniform mat4 proj;
uniform mat4 modelView;
uniform mat3 normalMatrix;

out VertexData {
    vec3 eyePosition;
    vec3 eyeNormal;
    vec3 eyeTangent;
    vec2 uv;
    float fogDepth;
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
in VertexData {
    vec3 eyePosition;
    vec3 eyeNormal;
    vec3 eyeTangent;
    vec2 uv;
    float fogDepth;
} fs;

struct PointLight {
    vec3 position;
    vec3 colour;
    float range;
};

uniform PointLight lights[4];
uniform int lightCount;
uniform sampler2D albedoMap;
uniform sampler2D normalMap;
uniform vec3 ambient;
uniform float shininess;
uniform vec3 fogColour;
uniform vec2 fogRange;

out vec4 fragColour;

vec3 surfaceNormal()
{
    vec3 n = normalize(fs.eyeNormal);
    vec3 t = normalize(fs.eyeTangent - dot(fs.eyeTangent, n) * n);
    vec3 b = cross(n, t);
    vec3 mapped = texture(normalMap, fs.uv).xyz * 2.0 - 1.0;
    return normalize(mat3(t, b, n) * mapped);
}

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

void main()
{
    vec3 albedo = texture(albedoMap, fs.uv).rgb;
    vec3 n = surfaceNormal();
    vec3 colour = ambient * albedo;
    for (int i = 0; i < lightCount && i < 4; ++i)
        colour += shade(lights[i], n, albedo);
    float fog = clamp((fs.fogDepth - fogRange.x) / (fogRange.y - fogRange.x), 0.0, 1.0);
    fragColour = vec4(mix(colour, fogColour, fog), 1.0);
}
