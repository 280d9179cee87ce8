#include "StackTrace.h"

#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace verglas::detail {

namespace {

// Debug files are looked for beside the binaries and under /usr/lib/debug.
char* debugInfoPath = nullptr;
const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr, &debugInfoPath};

struct DwflDeleter {
    void operator()(Dwfl* d) const { dwfl_end(d); }
};

std::string demangle(const char* name)
{
    if (name == nullptr)
        return {};
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                      &std::free);
    return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

// The start of the symbol that covers `address`, 0 without one.
Dwarf_Addr symbolStart(Dwfl* dwfl, Dwarf_Addr address)
{
    Dwfl_Module* module = dwfl_addrmodule(dwfl, address);
    if (module == nullptr)
        return 0;
    GElf_Off offset = 0;
    GElf_Sym symbol;
    if (dwfl_module_addrinfo(module, address, &offset, &symbol, nullptr, nullptr, nullptr) == nullptr)
        return 0;
    return address - offset;
}

// The file and line of `pc` in `module`. libdw finds the compilation unit
// through .debug_aranges, which clang does not emit; without them each
// unit's own address ranges are searched.
bool findLine(Dwfl_Module* module, Dwarf_Addr pc, StackFrame& frame)
{
    if (Dwfl_Line* line = dwfl_module_getsrc(module, pc)) {
        if (const char* file = dwfl_lineinfo(line, nullptr, &frame.line, nullptr, nullptr, nullptr)) {
            frame.file = file;
            return true;
        }
    }
    Dwarf_Addr bias = 0;
    for (Dwarf_Die* cu = dwfl_module_nextcu(module, nullptr, &bias); cu != nullptr;
         cu = dwfl_module_nextcu(module, cu, &bias)) {
        if (dwarf_haspc(cu, pc - bias) != 1)
            continue;
        Dwarf_Line* line = dwarf_getsrc_die(cu, pc - bias);
        const char* file = line != nullptr ? dwarf_linesrc(line, nullptr, nullptr) : nullptr;
        if (file == nullptr)
            return false;
        frame.file = file;
        dwarf_lineno(line, &frame.line);
        return true;
    }
    return false;
}

} // namespace

std::vector<StackFrame> captureStack(std::initializer_list<const void*> cutBelow, int maxFrames)
{
    // Deep enough for a frame of the GL's own in front of the caller's.
    void* pcs[128];
    const int depth = backtrace(pcs, static_cast<int>(sizeof pcs / sizeof pcs[0]));

    std::vector<StackFrame> frames;
    // A session per capture: it is only made for errors, and a library
    // loaded since the last one is then known too.
    std::unique_ptr<Dwfl, DwflDeleter> dwfl(dwfl_begin(&callbacks));
    if (!dwfl || dwfl_linux_proc_report(dwfl.get(), getpid()) != 0 ||
        dwfl_report_end(dwfl.get(), nullptr, nullptr) != 0)
        return frames;

    // Return addresses point after the call; one byte back is inside it,
    // which is the line that made the call.
    auto callSite = [&pcs](int i) {
        const auto pc = static_cast<Dwarf_Addr>(reinterpret_cast<std::uintptr_t>(pcs[i]));
        return i == 0 ? pc : pc - 1;
    };
    int first = 1; // this function's own frame
    std::vector<Dwarf_Addr> cuts;
    for (const void* f : cutBelow) {
        const Dwarf_Addr cut = symbolStart(dwfl.get(), reinterpret_cast<std::uintptr_t>(f));
        if (cut != 0)
            cuts.push_back(cut);
    }
    for (int i = 0; !cuts.empty() && i < depth; ++i) {
        const Dwarf_Addr start = symbolStart(dwfl.get(), callSite(i));
        for (Dwarf_Addr cut : cuts)
            if (start == cut)
                first = i + 1;
    }

    for (int i = first; i < depth && static_cast<int>(frames.size()) < maxFrames; ++i) {
        const Dwarf_Addr pc = callSite(i);
        StackFrame frame;
        Dwfl_Module* module = dwfl_addrmodule(dwfl.get(), pc);
        if (module != nullptr) {
            frame.function = demangle(dwfl_module_addrname(module, pc));
            const char* moduleName =
                dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            if (moduleName != nullptr)
                frame.module = moduleName;
            findLine(module, pc, frame);
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

void appendStack(std::string& out, const char* indent, const std::vector<StackFrame>& frames)
{
    int n = 0;
    for (const StackFrame& f : frames) {
        out += indent;
        out += '#';
        out += std::to_string(n++);
        out += ' ';
        out += f.function.empty() ? "??" : f.function;
        if (!f.file.empty()) {
            out += " at ";
            out += f.file;
            out += ':';
            out += std::to_string(f.line);
        } else if (!f.module.empty()) {
            out += " in ";
            out += f.module;
        }
        out += '\n';
    }
}

} // namespace verglas::detail
