/*
 * Runs the demo binary in a fresh scratch folder on the given X server and turns its printed text
 * into structured data. start() lays out the folder, launches the child and connects the window
 * driver, so it has to come before the calls that wait, signal or read output. Those calls forward
 * to the child process or the window driver, or read the output back from the pipe or the files.
 * parseDemoOutput() is independent of the process and works on any text.
 */
#include "DemoProcess.h"

#include <cstring>
#include <filesystem>
#include <sstream>

// Keeps only a reference to the server, which must therefore outlive this object.
DemoProcess::DemoProcess(const XServer& s) : server(s), window(s) {}

std::string DemoProcess::start(const Options& options)
{
    workDir.emplace("demo-e2e-");
    if (!workDir->ok())
        return "cannot make a temporary folder";
    outPath = workDir->file("stdout.txt");
    errPath = workDir->file("stderr.txt");
    const std::string runDir = workDir->file("run");
    std::filesystem::create_directory(runDir);
    if (!options.shaderFile.empty())
        std::filesystem::copy_file(options.shaderFile, runDir + "/1.glsl");
    // Runs before the launch, so the demo finds the folder already in its final state.
    if (options.prepareWorkingDir != nullptr)
        options.prepareWorkingDir(runDir);

    std::vector<std::string> environment = options.environment;
    environment.push_back("DISPLAY=" + server.displayName());
    if (options.preloadInterposer)
        environment.push_back(std::string("LD_PRELOAD=") + GL_INTERPOSER_PATH);

    outputToPipe = options.standardOutputToPipe;
    ChildProcess::Launch launch;
    launch.argv = {DEMO_PATH};
    launch.environment = environment;
    launch.workDir = runDir;
    launch.outPath = outPath;
    launch.outputToPipe = outputToPipe;
    launch.errPath = errPath;
    const std::string why = process.start(launch);
    // The window driver connects only once the child has started; either step's failure text
    // becomes the result.
    return why.empty() ? window.connect() : why;
}

Window DemoProcess::waitForWindow(double seconds)
{
    return window.waitForWindow("OpenGL ARB_debug_error", process, seconds);
}

bool DemoProcess::isRunning()
{
    return process.isRunning();
}

bool DemoProcess::staysRunningFor(double seconds)
{
    return process.staysRunningFor(seconds);
}

int DemoProcess::waitForExit(double seconds)
{
    return process.waitForExit(seconds);
}

std::string DemoProcess::standardOutput()
{
    return outputToPipe ? process.pipedOutput() : readFile(outPath);
}

void DemoProcess::sendSignal(int signal)
{
    process.sendSignal(signal);
}

std::string DemoProcess::standardError() const
{
    return readFile(errPath);
}

std::string shippedShaderPath()
{
    return DEMO_SHADER_PATH;
}

DemoOutput parseDemoOutput(const std::string& text)
{
    DemoOutput out;
    const std::string separator(83, '-');
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);

    const char* const labels[] = {"\tSource: ", "\tType: ", "\tId: ", "\tSeverity: ", "\tMessage: "};
    size_t i = 0;
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Parsing stops at the first version line, so later blocks stay unparsed in afterVersion;
        // text without such a line is parsed to its end.
        if (line.rfind("GLSL Version: ", 0) == 0) {
            out.glslVersionLine = line;
            break;
        }
        if (line != separator) {
            out.linesBeforeVersion.push_back(line);
            continue;
        }
        // A block takes seven lines: the separator at i, "Error:" at i + 1 and the five fields at
        // i + 2 to i + 6.
        if (i + 6 >= lines.size() || lines[i + 1] != "Error:") {
            out.layoutError = "a separator not followed by a complete block at line " + std::to_string(i + 1);
            return out;
        }
        std::string fields[5];
        for (int f = 0; f < 5; ++f) {
            const std::string& field = lines[i + 2 + static_cast<size_t>(f)];
            if (field.rfind(labels[f], 0) != 0) {
                out.layoutError = "line " + std::to_string(i + 3 + static_cast<size_t>(f)) + " should start with '" +
                                  labels[f] + "': " + field;
                return out;
            }
            fields[f] = field.substr(std::strlen(labels[f]));
        }
        out.blocksBeforeVersion.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
        // Skips the rest of the block; the loop's own increment then moves past its last field.
        i += 6;
    }
    if (!out.glslVersionLine.empty()) {
        // What follows the version line's own line feed (none when it ends
        // the text without one).
        size_t consumed = 0;
        // Each line counts one extra for its line feed: "GLSL Version: 4" makes 16, one more than
        // the text if no line feed follows.
        for (size_t k = 0; k <= i; ++k)
            consumed += lines[k].size() + 1;
        if (consumed <= text.size())
            out.afterVersion = text.substr(consumed);
    }
    return out;
}
