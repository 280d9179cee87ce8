// shadercheck --lsp in a real editor: Debian's Neovim, headless, with its
// built-in language client (tests/e2e/nvim/lsp_session.lua drives it). It
// opens a composite file with an error and gets the diagnostic at the
// right line, fixes it by an edit and sees the diagnostics cleared, and gets
// a link error between stages and an error inside an included file, which
// goes when the included file is mended in its buffer, unsaved; the
// included file, open, shows that error in its own buffer too.
#include "ChildProcess.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(NeovimLsp, DiagnosticsComeAndGoWithTheEdits)
{
    if (!std::filesystem::exists(NVIM_PATH))
        GTEST_SKIP() << "no Neovim at " << NVIM_PATH;
    ScratchDir dir("shadercheck-nvim-");
    ASSERT_TRUE(dir.ok());
    std::ofstream(dir.file("lit.glsl")) << "--vertex\n#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n"
                                           "--fragment\n#version 330 core\nout vec4 colour;\n"
                                           "void main() { colour = vec4(hh); }\n";
    std::ofstream(dir.file("unlinked.glsl")) << "--vertex\n#version 330 core\nout vec3 shade;\n"
                                                "void main() { shade = vec3(1.0); gl_Position = vec4(0.0); }\n"
                                                "--fragment\n#version 330 core\nin vec4 shade;\nout vec4 colour;\n"
                                                "void main() { colour = shade; }\n";
    std::ofstream(dir.file("common.glsl")) << "#pragma once\nfloat level() { return lvl; }\n";
    std::ofstream(dir.file("shaded.glsl")) << "--fragment\n#version 330 core\nout vec4 colour;\n"
                                              "#include \"common.glsl\"\nvoid main() { colour = vec4(level()); }\n";
    std::filesystem::create_directories(dir.path() / "home");

    ChildProcess::Launch launch;
    const std::string report = dir.file("report");
    launch.argv = {NVIM_PATH, "--headless",
                   "--clean", "-n",
                   "-i",      "NONE",
                   "-c",      "lua arg_checker = '" SHADERCHECK_PATH "'",
                   "-c",      "lua arg_dir = '" + dir.path().string() + "'",
                   "-c",      "lua arg_report = '" + report + "'",
                   "-c",      "luafile " NVIM_SCRIPT};
    launch.environment = {"DISPLAY=",
                          "HOME=" + dir.file("home"),
                          "XDG_CONFIG_HOME=" + dir.file("home"),
                          "XDG_DATA_HOME=" + dir.file("home"),
                          "XDG_CACHE_HOME=" + dir.file("home"),
                          "XDG_STATE_HOME=" + dir.file("home")};
    launch.workDir = dir.path().string();
    launch.outPath = dir.file("out");
    launch.errPath = dir.file("err");
    ChildProcess nvim;
    ASSERT_EQ(nvim.start(launch), "");
    EXPECT_EQ(nvim.waitForExit(240), 0) << readFile(launch.errPath);
    EXPECT_EQ(readFile(report),
              "lit 7 1 `hh' undeclared\n"
              "lit 7 1 cannot construct `vec4' from a non-numeric data type\n"
              "lit cleared\n"
              "unlinked 1 1 vertex shader output `shade' declared as type `vec3', but fragment shader input declared "
              "as type `vec4'\n"
              "shaded 4 1 " +
                  dir.file("common.glsl") +
                  ":2:24: `lvl' undeclared\n"
                  "shaded 4 1 " +
                  dir.file("common.glsl") +
                  ":2:17: `return' with wrong type error, in function `level' "
                  "returning float\n"
                  "common 2 1 `lvl' undeclared\n"
                  "common 2 1 `return' with wrong type error, in function `level' returning float\n"
                  "shaded cleared by the unsaved include\n"
                  "common cleared\n"
                  "done\n");
    EXPECT_EQ(readFile(dir.file("common.glsl")), "#pragma once\nfloat level() { return lvl; }\n")
        << "the include was mended in its buffer only";
}

} // namespace
