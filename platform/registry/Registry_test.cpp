/*
 * Exercises Registry end to end on real files, in a fresh temporary folder for each test that the
 * fixture names through QUILLANE_REGISTRY_DIR so that Registry(Hive) finds it. Most tests use
 * separate Registry objects to write and to read, so each result must come back through the hive
 * file. Failures are injected by swapping the file system with ScopedFileSystem, and a forked
 * child dies partway through a write. Threads and a spawned peer program write one hive at once to
 * show that no write is lost. Peer drives that program over stdin and stdout pipes, one byte per
 * message.
 */
#include "platform/registry/Registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/files/FileSystem.h"
#include "testing/FaultyFiles.h"
#include "testing/TempFolder.h"

// Passed to posix_spawn so the peer inherits this process's environment.
extern char** environ;

namespace platform {
namespace {

// Three levels deep, so the first write also creates Software and Software\Quillane.
constexpr const char* kKey = "Software\\Quillane\\Peer";

// AllBytesFrom(128) gives the 128 bytes 0x80 to 0xFF, and AllBytesFrom(0) gives all 256.
std::string AllBytesFrom(int first) {
  std::string bytes;
  for (int c = first; c < 256; ++c) bytes.push_back(static_cast<char>(c));
  return bytes;
}

// Every test gets its own store folder through QUILLANE_REGISTRY_DIR.
class RegistryTest : public ::testing::Test {
 protected:
  // Set with overwrite before each test body, because Registry(Hive) reads the variable when it is
  // constructed; unset afterwards so no later test inherits it.
  void SetUp() override { setenv("QUILLANE_REGISTRY_DIR", folder_.c_str(), 1); }
  void TearDown() override { unsetenv("QUILLANE_REGISTRY_DIR"); }

  // Declared before folder_ because members initialize in declaration order, and folder_ is taken
  // from temp_.Path().
  testing_support::TempFolder temp_{"quill-reg"};
  const std::string folder_ = temp_.Path();
};

TEST_F(RegistryTest, EveryValueTypeSurvivesTheFileExactly) {
  // Edge cases for the file format: quotes and backslashes, the default value "", high bytes, each
  // kind of line break, embedded NUL bytes, empty text and binary, a name holding a backslash,
  // quotes and a high byte, and the DWord limits 0 and 0xFFFFFFFF.
  const std::vector<RegNamedValue> values = {
      {"Quotes", RegValue::Text("say \"hi\" \\\\server\\share\\")},
      {"", RegValue::Text("default")},
      {"High", RegValue::Text(AllBytesFrom(128))},
      {"Lines", RegValue::Text("one\r\ntwo\nthree\r")},
      {"Nul", RegValue::Text(std::string("a\0b\0", 4))},
      {"Empty", RegValue::Text("")},
      {"Backslash\\ \"name\" \xE9", RegValue::Text("x")},
      {"Zero", RegValue::DWord(0)},
      {"Answer", RegValue::DWord(42)},
      {"Max", RegValue::DWord(0xFFFFFFFF)},
      {"NoBytes", RegValue::Binary("")},
      {"AllBytes", RegValue::Binary(AllBytesFrom(0))},
      {"Double", RegValue::Binary(std::string("\0\0\0\0\0\0\xF0\x3F", 8))},
  };
  // A separate writer and reader: the values have to come back through the file, with nothing held
  // in memory between the two.
  Registry writer(Hive::CurrentUser);
  ASSERT_TRUE(writer.WriteValues(kKey, values)) << writer.LastError();

  Registry reader(Hive::CurrentUser);
  const auto key = reader.ReadKey(kKey);
  ASSERT_TRUE(key.has_value());
  // Items() compares in order, so the written order must be kept too.
  EXPECT_EQ(key->Items(), values);
  EXPECT_EQ(reader.LastError(), "");
  for (const auto& v : values) {
    EXPECT_EQ(reader.ReadValue(kKey, v.name), v.value) << v.name;
  }
}

TEST_F(RegistryTest, FileIsARegistryExport) {
  Registry registry(Hive::LocalMachine);
  // Leading and trailing backslashes are dropped, so the next two writes reach the same key. The
  // expected file shows CRLF lines, a section for the parent Software, 2010 as dword:000007da, the
  // default name as @ and the binary as hex:01,ab.
  ASSERT_TRUE(registry.WriteText("\\Software\\Quillane\\", "Name", "C:\\Data \"x\""));
  ASSERT_TRUE(registry.WriteDWord("Software\\Quillane", "Port", 2010));
  ASSERT_TRUE(registry.WriteBinary("Software\\Quillane", "", "\x01\xAB"));
  EXPECT_EQ(testing_support::TempFolder::Read(registry.FilePath()),
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\Software]\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Quillane]\r\n"
            "\"Name\"=\"C:\\\\Data \\\"x\\\"\"\r\n"
            "\"Port\"=dword:000007da\r\n"
            "@=hex:01,ab\r\n"
            "\r\n");
  EXPECT_EQ(registry.FilePath(), folder_ + "/HKLM.reg");
}

TEST_F(RegistryTest, KeysAndValueNamesAreFoundWithoutCase) {
  Registry registry(Hive::LocalMachine);
  ASSERT_TRUE(registry.WriteDWord("Software\\Quillane\\Vyr\\Vyr-SERVER", "ServerMode", 2));
  // This reaches the key and value above in another case and replaces 2 by 1.
  ASSERT_TRUE(registry.WriteDWord("\\SOFTWARE\\quillane\\vyr\\Vyr-Server\\", "SERVERMODE", 1));
  ASSERT_TRUE(registry.WriteText("Software\\Caf\xC9", "x", "1"));

  EXPECT_EQ(registry.ReadValue("software\\QUILLANE\\VYR\\vyr-server", "servermode"),
            RegValue::DWord(1));
  // The first spelling of a key or value name is the one kept.
  EXPECT_EQ(registry.ValueNames("Software\\Quillane\\Vyr\\Vyr-SERVER"),
            std::vector<std::string>{"ServerMode"});
  EXPECT_EQ(registry.SubKeyNames("\\software\\quillane\\vyr"),
            std::vector<std::string>{"Vyr-SERVER"});
  // The key holds the byte 0xC9; both 0xC9 and 0xE9 find it, while a plain "e" does not.
  EXPECT_TRUE(registry.KeyExists("SOFTWARE\\CAF\xC9"));
  EXPECT_TRUE(registry.KeyExists("software\\caf\xE9"));
  EXPECT_FALSE(registry.KeyExists("Software\\Cafe"));
  // The root "" exists whatever the hive holds.
  EXPECT_TRUE(registry.KeyExists(""));
}

TEST_F(RegistryTest, ListsSubkeysSortedAndValuesInWrittenOrder) {
  Registry registry(Hive::CurrentUser);
  // Alpha exists only as the parent of Deep. Sorted without case, "Alpha" comes before "alpha b",
  // which comes before beta and gamma.
  for (const char* key : {"Top\\beta", "Top\\Alpha\\Deep", "Top\\gamma", "Top\\alpha b"}) {
    ASSERT_TRUE(registry.CreateKey(key));
  }
  for (const char* name : {"z", "A", "m"}) ASSERT_TRUE(registry.WriteText("Top", name, name));
  EXPECT_EQ(registry.SubKeyNames("Top"),
            (std::vector<std::string>{"Alpha", "alpha b", "beta", "gamma"}));
  // Value names are not sorted: z, A, m is the order in which they were written.
  EXPECT_EQ(registry.ValueNames("Top"), (std::vector<std::string>{"z", "A", "m"}));
  EXPECT_EQ(registry.SubKeyNames(""), std::vector<std::string>{"Top"});
  EXPECT_TRUE(registry.SubKeyNames("Missing").empty());
  EXPECT_TRUE(registry.ValueNames("Missing").empty());
  EXPECT_FALSE(registry.ReadKey("Missing").has_value());
}

TEST_F(RegistryTest, DeletesKeysWithSubkeysAndValues) {
  Registry registry(Hive::CurrentUser);
  ASSERT_TRUE(registry.WriteText("A\\B\\C", "v", "1"));
  ASSERT_TRUE(registry.WriteText("A\\B2", "v", "2"));
  ASSERT_TRUE(registry.WriteText("A\\B", "v", "3"));
  ASSERT_TRUE(registry.WriteText("A\\B", "w", "4"));

  // The key and the name are both found in another case.
  EXPECT_TRUE(registry.DeleteValue("a\\b", "V"));
  EXPECT_EQ(registry.ValueNames("A\\B"), std::vector<std::string>{"w"});
  // Deleting the same value again fails, as does deleting one from a missing key.
  EXPECT_FALSE(registry.DeleteValue("A\\B", "v"));
  EXPECT_FALSE(registry.DeleteValue("A\\Missing", "v"));

  // Removes B together with its subkey C; B2, which only shares a prefix, stays.
  EXPECT_TRUE(registry.DeleteKey("a\\b"));
  EXPECT_FALSE(registry.KeyExists("A\\B"));
  EXPECT_FALSE(registry.KeyExists("A\\B\\C"));
  EXPECT_EQ(registry.ReadValue("A\\B2", "v"), RegValue::Text("2"));
  // A second delete fails and gives its reason through LastError.
  EXPECT_FALSE(registry.DeleteKey("A\\B"));
  EXPECT_NE(registry.LastError(), "");
}

TEST_F(RegistryTest, ExistingKeyForWritingOnly) {
  Registry registry(Hive::CurrentUser);
  // With no file yet the key is missing: CanWriteKey is false, and a MustExist write is refused
  // without creating the key.
  EXPECT_FALSE(registry.CanWriteKey(kKey));
  EXPECT_FALSE(registry.WriteValue(kKey, "REQUEST", RegValue::Text("E0"), KeyOpen::MustExist));
  EXPECT_FALSE(registry.KeyExists(kKey));

  ASSERT_TRUE(registry.CreateKey(kKey));
  EXPECT_TRUE(registry.CanWriteKey(kKey));
  EXPECT_TRUE(registry.WriteValue(kKey, "REQUEST", RegValue::Text("E0"), KeyOpen::MustExist));

  // A hive without its write bit is read-only, whoever runs the program.
  const std::string before = testing_support::TempFolder::Read(registry.FilePath());
  // 0400 takes away the owner's write bit. Registry tests that bit itself, so the refusals hold
  // even when the tests run as root.
  ASSERT_EQ(chmod(registry.FilePath().c_str(), 0400), 0);
  EXPECT_FALSE(registry.CanWriteKey(kKey));
  EXPECT_FALSE(registry.WriteText(kKey, "REQUEST", "E1"));
  EXPECT_FALSE(registry.CreateKey("Other"));
  // The refused writes and the refused key creation left the file byte for byte as it was.
  EXPECT_EQ(testing_support::TempFolder::Read(registry.FilePath()), before);
  EXPECT_EQ(registry.ReadValue(kKey, "REQUEST"), RegValue::Text("E0"));
}

// The names in the store's folder other than the hive, its lock and `keep`.
std::vector<std::string> StrayFiles(const std::string& folder) {
  // Anything listed here is a leftover, such as the temporary copy a dying writer leaves.
  std::vector<std::string> stray;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != "HKCU.reg" && name != "HKCU.reg.lock") stray.push_back(name);
  }
  return stray;
}

TEST_F(RegistryTest, AFailedWriteOrRenameKeepsTheOldHiveAndSaysSo) {
  Registry registry(Hive::CurrentUser);
  ASSERT_TRUE(registry.WriteText(kKey, "Value", "old"));
  const std::string before = testing_support::TempFolder::Read(registry.FilePath());
  // Each fault breaks one step of the replacement: the write, a write cut short with 100 bytes of
  // room, the fsync and the rename. The new text is over 10000 bytes, so 100 bytes of room stops
  // it partway.
  const std::function<void(testing_support::FaultyFiles&)> faults[] = {
      [](auto& files) { files.failWrites = true; },
      [](auto& files) { files.spaceLeft = 100; },  // a full disk, after a short write
      [](auto& files) { files.failFsync = true; },
      [](auto& files) { files.failRename = true; },
  };
  for (const auto& fault : faults) {
    // A fresh FaultyFiles each round, so no fault carries into the next one.
    testing_support::FaultyFiles files;
    fault(files);
    // Installed as FileSystem::Current() until the round ends; Registry's file calls go through
    // it.
    const ScopedFileSystem scoped(files);
    EXPECT_FALSE(registry.WriteText(kKey, "Value", "new " + std::string(10000, 'x')));
    EXPECT_TRUE(registry.LastError().starts_with("cannot write " + registry.FilePath() + ": "))
        << registry.LastError();
    // The old hive is untouched, and no temporary copy is left behind.
    EXPECT_EQ(testing_support::TempFolder::Read(registry.FilePath()), before);
    EXPECT_EQ(StrayFiles(folder_), std::vector<std::string>{});
  }
  // Once the real file system is back, the next write succeeds.
  EXPECT_TRUE(registry.WriteText(kKey, "Value", "new"));
  EXPECT_EQ(registry.ReadValue(kKey, "Value"), RegValue::Text("new"));
}

TEST_F(RegistryTest, AWriterKilledBeforeTheRenameLeavesNoCopyForLong) {
  Registry registry(Hive::CurrentUser);
  ASSERT_TRUE(registry.WriteText(kKey, "Value", "old"));
  // The writer dies between its temporary copy and the rename.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct DieAtRename : FileSystemWrapper {
      DieAtRename() : FileSystemWrapper(FileSystem::Current()) {}
      // The kill comes at the rename, so the child dies with its copy on disk and the hive not
      // replaced.
      int Rename(const char*, const char*) override {
        raise(SIGKILL);
        return -1;
      }
    } files;
    const ScopedFileSystem scoped(files);
    Registry(Hive::CurrentUser).WriteText(kKey, "Value", "lost");
    // Not reached when the kill works; _exit keeps the child from running the test framework's
    // exit code.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child must have died from the signal, not returned.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_EQ(StrayFiles(folder_).size(), 1u);  // the dead writer's whole copy
  // The rename never happened, so readers still see old.
  EXPECT_EQ(registry.ReadValue(kKey, "Value"), RegValue::Text("old"));

  // The next writer holds the lock, so the copy cannot belong to a live writer, and it is removed.
  EXPECT_TRUE(registry.WriteText(kKey, "Value", "next"));
  EXPECT_EQ(StrayFiles(folder_), std::vector<std::string>{});
  EXPECT_EQ(registry.ReadValue(kKey, "Value"), RegValue::Text("next"));
}

// One value that would take the hive past what a read takes is refused, and loses no other key.
TEST_F(RegistryTest, AWritePastTheHiveLimitIsRefusedAndTheHiveStillReads) {
  Registry registry(Hive::CurrentUser);
  ASSERT_TRUE(registry.WriteText("Software\\Recent", "Name", "EFTPOS.log"));
  ASSERT_TRUE(registry.WriteDWord("Software\\Recent", "Count", 1));
  const std::string before = testing_support::TempFolder::Read(registry.FilePath());
  std::optional<RegKeyValues> recent;
  HiveStamp stamp;
  ASSERT_TRUE(registry.ReadKey("Software\\Recent", recent, stamp));
  ASSERT_TRUE(recent);

  // A text with line breaks is written in hex, over six bytes of file a character: this one, a
  // sixth of the limit, takes the hive past it.
  std::string lines;
  while (lines.size() <= kMaxHiveSize / 6) lines += "a line of the pad\r\n";
  // kMaxHiveSize / 6 is 11184810. The loop adds 19-byte lines until the text passes that, and at
  // over six bytes of file a character the hive would pass 67108864 bytes.
  EXPECT_FALSE(registry.WriteText("Software\\Pad", "ScratchPad1Memo", lines));
  EXPECT_TRUE(
      registry.LastError().starts_with("not written: " + registry.FilePath() + " would grow to "))
      << registry.LastError();
  const std::string after = testing_support::TempFolder::Read(registry.FilePath());
  // Compared with == so that a failure prints the size rather than two files of many megabytes.
  EXPECT_TRUE(after == before) << "the hive holds " << after.size() << " bytes";
  // The stamp matches the one read before the attempt, so the file was not replaced.
  EXPECT_EQ(registry.Stamp(), stamp);
  EXPECT_EQ(registry.ReadValue("Software\\Recent", "Name"), RegValue::Text("EFTPOS.log"));
  EXPECT_EQ(registry.ReadValue("Software\\Recent", "Count"), RegValue::DWord(1));
  EXPECT_EQ(registry.LastError(), "");
  // Refused as a whole: the key the write would have created does not exist.
  EXPECT_FALSE(registry.KeyExists("Software\\Pad"));

  // What fits is written as ever.
  EXPECT_TRUE(registry.WriteText("Software\\Pad", "ScratchPad1Memo", "short"));
  EXPECT_EQ(registry.ReadValue("Software\\Recent", "Name"), RegValue::Text("EFTPOS.log"));
}

// A hive's stamp changes with every write and with nothing else, so a reader can tell a changed
// hive without reading it.
TEST_F(RegistryTest, TheStampTellsAChangedHive) {
  Registry registry(Hive::CurrentUser);
  // A missing file has the empty stamp.
  EXPECT_EQ(registry.Stamp(), HiveStamp{}) << "no file yet";
  HiveWriteStamps first;
  ASSERT_TRUE(registry.WriteValues(kKey, std::vector<RegNamedValue>{{"A", RegValue::Text("1")}},
                                   KeyOpen::CreateIfMissing, &first));
  // The first write replaced no file.
  EXPECT_EQ(first.replaced, HiveStamp{});
  EXPECT_EQ(registry.Stamp(), first.written);
  std::optional<RegKeyValues> values;
  HiveStamp read;
  ASSERT_TRUE(registry.ReadKey(kKey, values, read));
  EXPECT_EQ(values->Items(), (std::vector<RegNamedValue>{{"A", RegValue::Text("1")}}));
  EXPECT_EQ(read, first.written);
  // A missing key gives true with values reset, unlike a file that cannot be read.
  ASSERT_TRUE(registry.ReadKey("Missing", values, read));
  EXPECT_FALSE(values) << "a missing key is no failure";
  EXPECT_EQ(registry.Stamp(), first.written) << "reading changes nothing";

  // Another writer, writing a value of the same size.
  ASSERT_TRUE(Registry(Hive::CurrentUser).WriteText(kKey, "A", "2"));
  const std::optional<HiveStamp> now = registry.Stamp();
  ASSERT_TRUE(now);
  EXPECT_NE(*now, first.written);
  HiveWriteStamps second;
  ASSERT_TRUE(registry.WriteValues(kKey, std::vector<RegNamedValue>{{"B", RegValue::Text("3")}},
                                   KeyOpen::CreateIfMissing, &second));
  // The write reports the file the other writer left as the one it replaced.
  EXPECT_EQ(second.replaced, *now);
  EXPECT_EQ(registry.Stamp(), second.written);
}

TEST_F(RegistryTest, RefusesNamesTheFileCannotHold) {
  Registry registry(Hive::CurrentUser);
  // Each name holds LF, CR or NUL. The checks run before any file or folder is made, so no hive
  // file appears.
  EXPECT_FALSE(registry.WriteText("Key", "two\nlines", "x"));
  EXPECT_FALSE(registry.WriteText("Bad\rKey", "name", "x"));
  EXPECT_FALSE(registry.CreateKey(std::string("Nul\0Key", 7)));
  EXPECT_FALSE(std::filesystem::exists(registry.FilePath()));
}

TEST_F(RegistryTest, HiveFilesArePrivate) {
  // A umask of 0 shows the modes the code itself asks for; the old mask is restored before any
  // assertion can end the test early.
  const mode_t oldMask = umask(0);
  // The write has to make two missing folder levels.
  Registry registry(Hive::LocalMachine, folder_ + "/new/sub");
  const bool written = registry.WriteText("Db", "DatabasePassword", "secret");
  umask(oldMask);
  ASSERT_TRUE(written) << registry.LastError();
  struct stat st {};
  ASSERT_EQ(stat(registry.FilePath().c_str(), &st), 0);
  // 0600 for the hive and 0700 for the folder the write created.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((folder_ + "/new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RegistryTest, FolderFollowsTheEnvironment) {
  struct Case {
    const char* store;
    const char* xdg;
    const char* home;
    std::string expected;
  };
  // A set store wins. When it is unset, XDG_CONFIG_HOME is used with quillane/registry appended.
  // An empty store counts as unset, and a relative XDG_CONFIG_HOME is passed over for
  // HOME/.config.
  const Case cases[] = {
      {"/srv/reg", "/x", "/h", "/srv/reg"},
      {nullptr, "/x", "/h", "/x/quillane/registry"},
      {"", "relative", "/h", "/h/.config/quillane/registry"},
      {nullptr, nullptr, "/h", "/h/.config/quillane/registry"},
  };
  // HOME is saved so it can be put back; TearDown clears QUILLANE_REGISTRY_DIR.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  for (const auto& c : cases) {
    const auto set = [](const char* name, const char* value) {
      value ? setenv(name, value, 1) : unsetenv(name);
    };
    set("QUILLANE_REGISTRY_DIR", c.store);
    set("XDG_CONFIG_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(Registry::DefaultFolder(), c.expected);
    // A Registry made now takes the same folder.
    EXPECT_EQ(Registry(Hive::CurrentUser).FilePath(), c.expected + "/HKCU.reg");
  }
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
}

TEST_F(RegistryTest, MalformedFileIsReadWithoutCrashAndKeepsItsGoodValues) {
  Registry registry(Hive::CurrentUser);
  testing_support::TempFolder::WriteAt(registry.FilePath(),
                                       "Windows Registry Editor Version 5.00\n"
                                       "[HKEY_CURRENT_USER\\Good]\n"
                                       "\"Kept\"=dword:00000007\n"
                                       "\"Broken\"=dword:nothex\n"
                                       "\"Open\"=\"no end\n"
                                       "this line means nothing\n"
                                       "[Unclosed\n"
                                       "\"Lost\"=\"1\"\n"
                                       "[HKEY_CURRENT_USER\\Good]\n"
                                       "\"Multi\"=hex(7):41,00,00,00,00,00\n");
  EXPECT_EQ(registry.ReadValue("Good", "Kept"), RegValue::DWord(7));
  EXPECT_NE(registry.LastError().find("line 4"), std::string::npos) << registry.LastError();
  EXPECT_FALSE(registry.ReadValue("Good", "Broken").has_value());
  // A value of a type the store does not model is still kept, as RegType::Other.
  EXPECT_EQ(registry.ReadValue("Good", "Multi")->type, RegType::Other);

  // A write rewrites the file cleanly, keeping what could be read.
  ASSERT_TRUE(registry.WriteDWord("Good", "New", 1));
  // Multi, from Good's second section, follows Kept in first-written order.
  EXPECT_EQ(registry.ValueNames("Good"), (std::vector<std::string>{"Kept", "Multi", "New"}));
  EXPECT_EQ(registry.LastError(), "");
  // An Other value keeps its data as the text from the file.
  EXPECT_EQ(registry.ReadValue("Good", "Multi")->data, "hex(7):41,00,00,00,00,00");

  // Bytes with NULs, 5000 backslashes, NULs around brackets and a lone bracket: each file still
  // reads, with the root present and a problem in LastError.
  for (const std::string& junk : {std::string("\xFF\xFE[\0", 4), std::string(5000, '\\'),
                                  std::string("\0\0\0[\0]\"\0\"=\0", 12), std::string("[")}) {
    testing_support::TempFolder::WriteAt(registry.FilePath(), junk);
    EXPECT_TRUE(registry.KeyExists(""));
    EXPECT_NE(registry.LastError(), "");
  }
}

TEST_F(RegistryTest, ThreadsNeverLoseAWrite) {
  // Each thread writes names of its own through its own Registry. 200 values at the end means no
  // read-modify-write overwrote another.
  constexpr int kThreads = 4;
  constexpr int kWrites = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      Registry registry(Hive::CurrentUser);
      for (int i = 0; i < kWrites; ++i) {
        EXPECT_TRUE(registry.WriteDWord(kKey, "t" + std::to_string(t) + "." + std::to_string(i),
                                        static_cast<uint32_t>(i)));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const auto key = Registry(Hive::CurrentUser).ReadKey(kKey);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->Items().size(), static_cast<size_t>(kThreads * kWrites));
}

// The second process: registry_test_peer, with its stdin and stdout on pipes.
class Peer {
 public:
  // The pipes use O_CLOEXEC so only the ends duplicated onto stdin and stdout reach the peer. A
  // pipe or spawn failure leaves pid_ at -1, so Started() is false.
  explicit Peer(const std::vector<std::string>& args) {
    int toPeer[2], fromPeer[2];
    if (pipe2(toPeer, O_CLOEXEC) != 0 || pipe2(fromPeer, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toPeer[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromPeer[1], STDOUT_FILENO);
    // argv[0] is the peer's path; the argument strings belong to args, which outlives posix_spawn.
    std::vector<char*> argv{const_cast<char*>(QUILL_REGISTRY_PEER)};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, QUILL_REGISTRY_PEER, &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the peer's ends, so closing in_ later gives the peer end of input, and a
    // peer that exits gives Receive end of file.
    close(toPeer[0]);
    close(fromPeer[1]);
    in_ = toPeer[1];
    out_ = fromPeer[0];
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  ~Peer() {
    if (pid_ > 0) Wait();
  }

  bool Started() const { return pid_ > 0; }
  // One byte is one message each way; Receive blocks until the peer writes one and is false at end
  // of file.
  bool Send() { return write(in_, "x", 1) == 1; }
  bool Receive() {
    char token;
    return read(out_, &token, 1) == 1;
  }
  // The peer's exit code; -1 when it did not exit normally.
  int Wait() {
    // Closing in_ first tells the peer its input has ended, so a peer waiting on stdin can finish
    // before waitpid.
    close(in_);
    close(out_);
    int status = 0;
    const pid_t pid = pid_;
    // Cleared before waiting so the destructor does not wait a second time.
    pid_ = -1;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

TEST_F(RegistryTest, TwoProcessesWritingOneHiveLoseNothing) {
  constexpr int kWrites = 200;
  // The peer gets the folder, a mode, a name prefix and a count; the checks below expect it to
  // write peer.0 to peer.199 as "value i".
  Peer peer({folder_, "write", "peer.", std::to_string(kWrites)});
  ASSERT_TRUE(peer.Started());
  Registry registry(Hive::CurrentUser);
  for (int i = 0; i < kWrites; ++i) {
    const std::string name = "self." + std::to_string(i);
    ASSERT_TRUE(registry.WriteText(kKey, name, "value " + std::to_string(i)));
    // Each value reads back at once while the peer goes on writing.
    ASSERT_EQ(registry.ReadValue(kKey, name), RegValue::Text("value " + std::to_string(i)));
  }
  ASSERT_EQ(peer.Wait(), 0);

  // Parsed straight from the file rather than through Registry, so any torn or interleaved write
  // shows up as a problem.
  RegHive parsed("HKEY_CURRENT_USER", "HKCU");
  std::vector<std::string> problems;
  parsed.Parse(testing_support::TempFolder::Read(registry.FilePath()), problems);
  EXPECT_TRUE(problems.empty());
  const RegKeyValues* values = parsed.FindKey(kKey);
  ASSERT_NE(values, nullptr);
  // 400 values: every change from both writers survived.
  EXPECT_EQ(values->Items().size(), static_cast<size_t>(2 * kWrites));
  for (const char* prefix : {"self.", "peer."}) {
    for (int i = 0; i < kWrites; ++i) {
      const std::string name = prefix + std::to_string(i);
      const RegValue* value = values->Find(name);
      ASSERT_NE(value, nullptr) << name;
      EXPECT_EQ(*value, RegValue::Text("value " + std::to_string(i)));
    }
  }
}

TEST_F(RegistryTest, EachProcessSeesTheOthersWriteAtOnce) {
  constexpr int kRounds = 100;
  // In echo mode the test expects the peer, for each token, to write Pong equal to the current
  // Ping and then answer with one byte.
  Peer peer({folder_, "echo", std::to_string(kRounds)});
  ASSERT_TRUE(peer.Started());
  Registry registry(Hive::CurrentUser);
  for (uint32_t round = 0; round < kRounds; ++round) {
    ASSERT_TRUE(registry.WriteDWord(kKey, "Ping", round));
    ASSERT_TRUE(peer.Send());
    ASSERT_TRUE(peer.Receive()) << "the peer stopped in round " << round;
    // Read right after the reply: a value another process wrote is visible at once, with nothing
    // cached.
    ASSERT_EQ(registry.ReadValue(kKey, "Pong"), RegValue::DWord(round));
  }
  EXPECT_EQ(peer.Wait(), 0);
}

}  // namespace
}  // namespace platform
