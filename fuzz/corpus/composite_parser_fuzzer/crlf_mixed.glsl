preamble
-- Vertex
A
--VERTEX
--fragment shader
X
---tesseval
--TessControl
C