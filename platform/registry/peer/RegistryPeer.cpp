// The second process of the registry store's cross-process test.
//
//   registry_test_peer <folder> write <prefix> <count>
//     writes the texts <prefix><i> = "value <i>" into HKCU "Peer" and reads each back at once.
//   registry_test_peer <folder> echo <count>
//     <count> rounds: waits for a byte on stdin, expects "Ping" to hold the round's number, writes
//     that number to "Pong" and answers with a byte on stdout.
//
// Exits 0 when every step held, 1 otherwise, naming the failed step on stderr.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/registry/Registry.h"

namespace {

constexpr const char* kKey = "Software\\Quillane\\Peer";

int Failed(const platform::Registry& registry, const std::string& step) {
  std::fprintf(stderr, "registry_test_peer: %s failed: %s\n", step.c_str(),
               registry.LastError().c_str());
  return 1;
}

int WriteLoop(platform::Registry& registry, const std::string& prefix, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string name = prefix + std::to_string(i);
    const std::string text = "value " + std::to_string(i);
    if (!registry.WriteText(kKey, name, text)) return Failed(registry, "write " + name);
    const auto back = registry.ReadValue(kKey, name);
    if (!back || *back != platform::RegValue::Text(text)) return Failed(registry, "read " + name);
  }
  return 0;
}

int EchoLoop(platform::Registry& registry, int count) {
  for (uint32_t round = 0; round < static_cast<uint32_t>(count); ++round) {
    char token = 0;
    if (read(STDIN_FILENO, &token, 1) != 1) return Failed(registry, "wait for round");
    const auto ping = registry.ReadValue(kKey, "Ping");
    if (!ping || *ping != platform::RegValue::DWord(round)) {
      return Failed(registry, "see Ping " + std::to_string(round));
    }
    if (!registry.WriteDWord(kKey, "Pong", round)) return Failed(registry, "write Pong");
    if (write(STDOUT_FILENO, &token, 1) != 1) return Failed(registry, "answer round");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[2] : "";
  platform::Registry registry(platform::Hive::CurrentUser, argc > 1 ? argv[1] : "");
  if (mode == "write" && argc == 5) return WriteLoop(registry, argv[3], std::atoi(argv[4]));
  if (mode == "echo" && argc == 4) return EchoLoop(registry, std::atoi(argv[3]));
  std::fprintf(stderr,
               "usage: registry_test_peer <folder> write <prefix> <count> | echo <count>\n");
  return 2;
}
