#pragma once

// The main of the viewer's window benchmarks: the offscreen platform, a registry folder of the
// run's own (the viewer keeps its recent names there), and the log to measure: the command line's
// FILE, or one written into that folder. Bench support only.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/Utils.h"
#include "platform/files/Folders.h"
#include "testing/LogGenerator.h"

struct TBenchLog {
  testing_support::TGeneratedLog kind;
  int64_t bytes;
  const char* name;  // the generated log's file name, which chooses its log kind in the viewer
};

// Runs the benchmarks named on the command line with `fileName` set to the log to measure.
inline int RunViewerBenchmarks(int argc, char** argv, const char* benchName,
                               const TBenchLog& generated, std::string& fileName) {
  benchmark::Initialize(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string work = platform::TempFolder() + benchName + "-" + std::to_string(getpid());
  std::filesystem::create_directories(work);
  setenv("QUILLANE_REGISTRY_DIR", work.c_str(), 1);
  if (argc >= 2) {
    fileName = argv[1];
  } else {
    fileName = work + "/" + generated.name;
    std::fprintf(stderr, "writing a %lld MB log to %s\n",
                 static_cast<long long>(generated.bytes / 1'000'000), fileName.c_str());
    testing_support::GenerateLog(generated.kind, generated.bytes, fileName);
  }
  const char* commandLine[] = {"tracelens"};
  InitCommandLine(1, commandLine);
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication app(qtArgc, qtArgv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(work, ignored);
  return 0;
}
