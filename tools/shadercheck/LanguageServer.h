#pragma once
// shadercheck --lsp: a language server over standard input and output.
//
// The protocol part: messages framed by a Content-Length header, JSON-RPC
// 2.0 (nlohmann-json reads and writes it); initialize, initialized,
// shutdown, exit; textDocument/didOpen, didChange (full text), didSave,
// didClose; the server sends textDocument/publishDiagnostics. Errors as the
// protocol numbers them: a message that is not JSON -32700 (the server reads
// on), a message that is no request -32600, an unknown method -32601,
// params of the wrong shape -32602, a request before initialize -32002.
// Nothing a client sends ends the server but exit and the end of its input;
// the status is 0 after shutdown, 1 otherwise.
//
// The checking part: each open document is checked with checkShaders() on
// one headless context made at the start, after every change, but changes
// that arrive together are checked once, at their last text. Included files
// come from the editor's open buffers first (saved or not, on disk or not
// yet: ShaderCheckOptions::overrides), then from the disk; a change, save or
// close of a document checks again every open document whose last check
// read it, and an open checks again those whose #include found nothing.
// Messages of the document become its diagnostics (range, severity, source
// "shadercheck"); a candidate list and an include chain become related
// information; messages of an included file are shown at the #include line
// that leads to them. didClose clears the document's diagnostics.
//
// A document that another open document's last check read (a file to
// #include) is not checked on its own: its diagnostics are the messages of
// its includers' checks that fall in it, each with its chain of #include
// lines as related information. A composite-kind document without a single
// section header that no open document includes is plain GLSL waiting for
// an includer: the check's "no stage" error becomes a hint there (the
// command line keeps it an error).
//
// Settings, from the file .shadercheck.json at the workspace root, then from
// initializationOptions (which add to and override it):
//     {"includePaths": ["shaders/include"], "defines": ["QUALITY=2"],
//      "stages": {".fx": "fragment", ".shader": "composite"}}
// Relative include paths are relative to the workspace root.

#include <verglas/shaders/ShaderCheck.h>

namespace shadercheck {

// Runs the server on standard input and output until exit or the end of the
// input; the process's status.
int runLanguageServer(const verglas::ShaderCheckOptions& commandLine);

// The same on the descriptors `input` and `output`. Without `withContext`
// no GL context is made, and every document's one diagnostic says so: the
// protocol alone, for the fuzz target.
int runLanguageServer(const verglas::ShaderCheckOptions& commandLine, int input, int output, bool withContext);

} // namespace shadercheck
