// For the code-generation tests that compile generated code: builds one Rust program with `rustc` and
// runs it. Without `rustc` (KORVEX_RUSTC empty) those tests skip.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#ifndef KORVEX_RUSTC
#define KORVEX_RUSTC ""
#endif

namespace codegen::testing {

inline bool have_rustc() { return !std::string_view(KORVEX_RUSTC).empty(); }

struct RunResult {
  bool compiled = false;
  std::string output;  // the compiler's messages when it failed, else the program's stdout
};

inline std::string run_command(const std::string& cmd) {
  std::string out;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return "cannot run `" + cmd + "`";
  std::array<char, 4096> buffer{};
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

// Compiles `source` as a binary (edition 2021) in a fresh directory, runs it, and returns its output.
inline RunResult compile_and_run(const std::string& source) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "korvex_codegen_XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return {false, "cannot make a temporary directory"};
  const std::filesystem::path dir = tmpl;
  const std::filesystem::path file = dir / "main.rs";
  const std::filesystem::path bin = dir / "main";
  std::ofstream(file) << source;
  const std::string messages = run_command(std::string(KORVEX_RUSTC) + " --edition 2021 -o " + bin.string() +
                                           " " + file.string() + " 2>&1");
  RunResult result;
  result.compiled = std::filesystem::exists(bin);
  result.output = result.compiled ? run_command(bin.string() + " 2>/dev/null") : messages;
  std::filesystem::remove_all(dir);
  return result;
}

}  // namespace codegen::testing
