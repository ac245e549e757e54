// INI files and the preference store: parsing, encoding, typed values, and the file on disk
// (atomic replace, lock, mode, concurrent writers, files that cannot be read).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ConfigTestSupport.h"
#include "FileTestSupport.h"
#include "TZeltaApp.h"
#include "TZeltaFileIni.h"
#include "TZeltaRegedit.h"
#include "TZeltaRotPadroes.h"

namespace fs = std::filesystem;

namespace {

// Copies exactly Count() bytes of the buffer into a string, so embedded NULs survive; a buffer
// with no data yields an empty string.
std::string Content(const TZeltaMemory& m) {
  return m.FileData ? std::string(reinterpret_cast<const char*>(m.FileData), m.Count()) : std::string();
}

using filetest::ReadFile;
using filetest::ScratchFolder;
using filetest::WriteFile;

// Runs the text through Decode and then Encode, so the result is the layout the class writes back.
// The EXPECT_TRUE means every case text must decode successfully.
std::string Decoded(const std::string& text) {
  TZeltaFileIni ini;
  ini.Text.Add(text.data(), text.size());
  EXPECT_TRUE(ini.Decode());
  ini.Encode();
  return Content(ini.Text);
}

}  // namespace

// ---- reading and writing the text -----------------------------------------------------------

TEST(TZeltaFileIni, DecodeThenEncodeGivesTheCanonicalLayout) {
  struct Case {
    const char* name;
    const char* text;
    const char* encoded;
  };
  // The canonical layout puts a blank line before every section but the first and writes each
  // entry as name=value with an LF end. For example, "[A]\nx=1\ny=2\n[B]\nz=3\n" comes back with
  // an extra "\n" before "[B]".
  const Case cases[] = {
      {"sections and keys", "[A]\nx=1\ny=2\n[B]\nz=3\n", "[A]\nx=1\ny=2\n\n[B]\nz=3\n"},
      {"last line without line end", "[A]\nx=1", "[A]\nx=1\n"},
      {"empty lines skipped", "\n\n[A]\n\n\nx=1\n\n", "[A]\nx=1\n"},
      {"CR LF line ends become LF", "[A]\r\nx=1\r\ny=2\r\n", "[A]\nx=1\ny=2\n"},
      {"lone CR is a line end", "[A]\rx=1\r", "[A]\nx=1\n"},
      {"repeated section merges, name as last given", "[geral]\na=1\n[Other]\nb=2\n[GERAL]\nc=3\n",
       "[GERAL]\na=1\nc=3\n\n[Other]\nb=2\n"},
      {"repeated key: later value and name win", "[A]\nKey=1\nkey=2\n", "[A]\nkey=2\n"},
      {"second '=' belongs to the value", "[A]\nurl=a=b=c\n", "[A]\nurl=a=b=c\n"},
      {"blanks around '=' are kept", "[A]\n name = v \n", "[A]\n name = v \n"},
      {"value may hold brackets", "[A]\nlist=[1,2]\nx=y]z[\n", "[A]\nlist=[1,2]\nx=y]z[\n"},
      {"indented section line", "  \t[A]\nx=1\n", "[A]\nx=1\n"},
      {"section name up to the first ']'", "[A]B]\nx=1\n", "[A]\nx=1\n"},
      {"'[' without ']' is not a section", "[A]\n[x=1\n", "[A]\n[x=1\n"},
      {"lines before the first section ignored", "x=1\n[A]\ny=2\n", "[A]\ny=2\n"},
      {"lines without '=' ignored", "[A]\njunk\nx=1\n", "[A]\nx=1\n"},
      {"empty value", "[A]\nx=\n", "[A]\nx=\n"},
      {"empty section", "[A]\n[B]\nx=1\n", "[A]\n\n[B]\nx=1\n"},
  };
  // Each failure is tagged with the case name, so one bad row does not hide the others.
  for (const Case& c : cases) EXPECT_EQ(Decoded(c.text), c.encoded) << c.name;
}

TEST(TZeltaFileIni, DecodeOfEmptyTextChangesNothing) {
  TZeltaFileIni ini;
  ASSERT_TRUE(ini.Set("A", "x", "1"));
  // Set alone has not filled Text, so Decode sees empty text and returns false. The tree built by
  // Set must still answer Get afterwards.
  EXPECT_FALSE(ini.Decode());
  TZeltaMemory value;
  EXPECT_TRUE(ini.Get("A", "x", &value));
  EXPECT_EQ(Content(value), "1");
}

TEST(TZeltaFileIni, GetComparesNamesUpperCasedAndAppends) {
  TZeltaFileIni ini;
  ini.Text.Add("[Log]\nLOG_Level=31\n");
  ASSERT_TRUE(ini.Decode());
  TZeltaMemory value;
  // The text already in the buffer shows that Get appends to the output rather than replacing it:
  // "old:" plus "31" gives "old:31".
  value.Add("old:");
  EXPECT_TRUE(ini.Get("LOG", "log_level", &value));
  EXPECT_EQ(Content(value), "old:31");

  struct Case {
    const char* section;
    const char* name;
  };
  // Each lookup here fails: a wrong section, a wrong name, a null section or a null name. None of
  // them may write anything into the output.
  const Case missing[] = {{"Nope", "LOG_Level"}, {"Log", "Nope"}, {nullptr, "LOG_Level"}, {"Log", nullptr}};
  for (const Case& c : missing) {
    TZeltaMemory out;
    EXPECT_FALSE(ini.Get(c.section, c.name, &out));
    EXPECT_EQ(out.Count(), 0u);
  }
  // A null output fails even though the section and key exist.
  EXPECT_FALSE(ini.Get("Log", "LOG_Level", nullptr));
}

TEST(TZeltaFileIni, SetAppendsOrReplacesAndRefusesTextThatWouldNotReadBack) {
  TZeltaFileIni ini;
  EXPECT_TRUE(ini.Set("A", "x", "1"));
  // Names match case-insensitively. The second call therefore reuses the same section and entry,
  // and both take the spelling given last, as the encoded "[a]\nX=2\n" shows.
  EXPECT_TRUE(ini.Set("a", "X", "2"));  // same section and entry, named as last given
  ini.Encode();
  EXPECT_EQ(Content(ini.Text), "[a]\nX=2\n");
  EXPECT_TRUE(ini.Set("A", "y", nullptr));  // no value: entry made, value empty
  EXPECT_TRUE(ini.Set("A", "x", nullptr));  // no value: value kept
  ini.Encode();
  EXPECT_EQ(Content(ini.Text), "[A]\nx=2\ny=\n");

  struct Case {
    const char* name;
    const char* section;
    const char* entry;
    const char* value;
  };
  // Each refused call would produce text that reads back differently. A line end would start a new
  // line, and '=' in a name would move the split. An indented "[x]" name would decode as a section
  // line, and ']' would cut a section name short.
  const Case refused[] = {
      {"null section", nullptr, "x", "1"},
      {"null name", "A", nullptr, "1"},
      {"line feed in value", "A", "x", "1\n[B]\ny=2"},
      {"carriage return in value", "A", "x", "1\r2"},
      {"line feed in name", "A", "x\ny", "1"},
      {"'=' in name", "A", "x=y", "1"},
      {"name read as a section", "A", " [x]", "1"},
      {"']' in section", "A]B", "x", "1"},
      {"line feed in section", "A\nB", "x", "1"},
  };
  for (const Case& c : refused) EXPECT_FALSE(ini.Set(c.section, c.entry, c.value)) << c.name;
  // Refused calls leave the tree exactly as it was before them.
  ini.Encode();
  EXPECT_EQ(Content(ini.Text), "[A]\nx=2\ny=\n");
}

namespace {

// A plain model of the layout: sections and entries in first-seen order, names compared
// upper-cased, the later name and value winning.
class IniModel {
 public:
  // Replaces an entry whose upper-cased name matches, taking the new name and value but keeping
  // its position; otherwise appends. This mirrors the "later value and name win" rule.
  void Line(const std::string& section, const std::string& name, const std::string& value) {
    auto& entries = Section(section);
    for (auto& entry : entries) {
      if (Upper(entry.first) == Upper(name)) {
        entry = {name, value};
        return;
      }
    }
    entries.emplace_back(name, value);
  }
  // Finds a section by upper-cased name and renames it to the latest spelling, or appends a new
  // one. The returned reference is only valid until another section is appended to the vector.
  std::vector<std::pair<std::string, std::string>>& Section(const std::string& name) {
    for (auto& section : sections) {
      if (Upper(section.first) == Upper(name)) {
        section.first = name;
        return section.second;
      }
    }
    sections.emplace_back(name, std::vector<std::pair<std::string, std::string>>());
    return sections.back().second;
  }
  // Prefixes every section after the first with a blank line, the same layout Encode is expected
  // to produce.
  std::string Encode() const {
    std::string text;
    for (size_t s = 0; s < sections.size(); ++s) {
      text += (s ? "\n[" : "[") + sections[s].first + "]\n";
      for (const auto& entry : sections[s].second) text += entry.first + "=" + entry.second + "\n";
    }
    return text;
  }
  // The char is cast to unsigned char before toupper, because a negative char value is undefined
  // for toupper.
  static std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
  }

 private:
  // Sections and their entries are kept in first-seen order, which is the order the encoded text
  // must follow.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections;
};

// A name from a small set, in a random mixture of cases.
std::string RandomName(std::mt19937* random, const char* stem, int kinds) {
  // Picks a stem plus a number below kinds, then lowercases each character on a random bit. With
  // stem "KEY_" and kinds 6, this might give "kEy_3"; digits and '_' are unchanged by tolower.
  std::string name = stem + std::to_string((*random)() % kinds);
  for (char& c : name)
    if ((*random)() % 2) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

TEST(TZeltaFileIni, FilesOfManyRepeatedNamesReadAsTheModelSays) {
  struct Case {
    const char* name;
    int lines;
    int sectionKinds;
    int entryKinds;  // up to 8 a section is scanned, beyond that indexed
  };
  // The third case puts thousands of distinct keys in three sections, so lookups run over large
  // sections. The other two cases keep entry counts near and across the limit of 8 noted on the
  // field.
  const Case cases[] = {
      {"small sections", 3000, 40, 6},
      {"sections crossing to the index", 3000, 20, 30},
      {"few large sections", 20000, 3, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fixed seed makes each case produce the same text on every run.
    std::mt19937 random(12345);
    IniModel model;
    std::string text, section;
    for (int i = 0; i < c.lines; ++i) {
      // A section line appears first and then on about one line in fifty. The model registers the
      // section even if no entry follows, because empty sections are still encoded.
      if (section.empty() || random() % 50 == 0) {
        section = RandomName(&random, "SECTION", c.sectionKinds);
        text += "[" + section + "]\n";
        model.Section(section);
        continue;
      }
      std::string name = RandomName(&random, "KEY_", c.entryKinds), value = "v" + std::to_string(i);
      // Every seventh line, when i % 7 is 0, ends in CR LF, so both line ends are mixed into the
      // same text.
      text += name + "=" + value + (i % 7 ? "\n" : "\r\n");
      model.Line(section, name, value);
    }
    TZeltaFileIni ini;
    ini.Text.Add(text.data(), text.size());
    ASSERT_TRUE(ini.Decode());
    // Changes after the read, some to names read and some new, in every section.
    for (int i = 0; i < 200; ++i) {
      std::string target = RandomName(&random, "SECTION", c.sectionKinds);
      // Adding 3 to the number of name kinds makes some Set calls create entries that were never
      // read.
      std::string name = RandomName(&random, "KEY_", c.entryKinds + 3), value = "set" + std::to_string(i);
      ASSERT_TRUE(ini.Set(target.c_str(), name.c_str(), value.c_str()));
      model.Line(target, name, value);
      TZeltaMemory read;
      // The section is looked up upper-cased while the name stays in mixed case, so this checks
      // case-insensitive lookup right after each Set.
      ASSERT_TRUE(ini.Get(IniModel::Upper(target).c_str(), name.c_str(), &read));
      EXPECT_EQ(Content(read), value);
    }
    ASSERT_TRUE(ini.Encode());
    // The whole text must match the model: the order, the spellings given last and the values.
    EXPECT_EQ(Content(ini.Text), model.Encode());
  }
}

// ---- the file on disk -----------------------------------------------------------------------

TEST(TZeltaFileIni, LoadFromFileByKindOfFile) {
  ScratchFolder scratch;
  WriteFile(scratch.File("good.conf"), "[A]\nx=1\n");
  WriteFile(scratch.File("empty.conf"), "");
  fs::create_directory(scratch.File("folder.conf"));
  // The link points at itself, so opening it fails with a loop rather than reaching any file.
  fs::create_symlink(scratch.File("loop.conf"), scratch.File("loop.conf"));

  struct Case {
    const char* name;
    const char* file;
    bool result;
    bool keepsOldTree;
    bool keepsName;
  };
  // For each kind of file the table gives the load result, whether the tree from before survives,
  // and whether FileName keeps the path. A missing file succeeds, keeps the tree and keeps the
  // name. A file that exists but cannot be read, or is empty, fails and clears the name.
  const Case cases[] = {
      {"readable file", "good.conf", true, false, true},
      {"missing file: will be created", "missing.conf", true, true, true},
      {"empty file", "empty.conf", false, true, false},
      {"folder in place of the file", "folder.conf", false, true, false},
      {"symbolic link loop", "loop.conf", false, true, false},
  };
  for (const Case& c : cases) {
    TZeltaFileIni ini;
    // An entry set before loading shows whether the load replaced the tree: only the readable file
    // removes it.
    ini.Set("Old", "k", "v");
    std::string path = scratch.File(c.file);
    EXPECT_EQ(ini.LoadFromFile(path.c_str()), c.result) << c.name;
    TZeltaMemory value;
    EXPECT_EQ(ini.Get("Old", "k", &value), c.keepsOldTree) << c.name;
    EXPECT_EQ(Content(ini.FileName), c.keepsName ? path : "") << c.name;
  }
  TZeltaFileIni ini;
  EXPECT_FALSE(ini.LoadFromFile(nullptr));
}

TEST(TZeltaFileIni, SaveAndLoadRoundTripWithMode0600AndNoTemporaryLeft) {
  ScratchFolder scratch;
  std::string path = scratch.File("Tokora.conf");
  TZeltaFileIni out;
  out.Set("GERAL", "AppPath", "/home/u/Downloads/.Tokora");
  out.Set("Log", "LOG_Level", "4026531871");
  // Brackets, '=' and blanks inside a value are stored verbatim. The file line reads "Odd= [x] = y
  // ".
  out.Set("Log", "Odd", " [x] = y ");
  ASSERT_TRUE(out.SaveToFile(path.c_str()));

  TZeltaFileIni in;
  ASSERT_TRUE(in.LoadFromFile(path.c_str()));
  in.Encode();
  // The comparison relies on out.Text still holding the encoded text after SaveToFile.
  EXPECT_EQ(Content(in.Text), Content(out.Text));
  EXPECT_EQ(ReadFile(path), "[GERAL]\nAppPath=/home/u/Downloads/.Tokora\n\n[Log]\nLOG_Level=4026531871\nOdd= [x] = y \n");

  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  // Only the permission bits are compared; the file must be readable and writable by its owner
  // alone.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // Only the file and its lock file may remain in the folder, so no temporary is left behind.
  EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"Tokora.conf", "Tokora.conf.lock"}));
  EXPECT_FALSE(out.SaveToFile(nullptr));
}

TEST(TZeltaFileIni, SaveValueStartsFromTheFileAsItIsNow) {
  ScratchFolder scratch;
  std::string path = scratch.File("Tokora.conf");
  TZeltaFileIni first, second;
  // Loading a missing file succeeds, and each object then starts with an empty tree.
  ASSERT_TRUE(first.LoadFromFile(path.c_str()));   // missing: both start empty
  ASSERT_TRUE(second.LoadFromFile(path.c_str()));
  // Each save reads the file as it stands before setting the value. Tracing it: first writes a=1,
  // and second reads that and adds b=2. First then reads both and adds the Log section with c=3,
  // so nothing is lost.
  ASSERT_TRUE(first.SaveValueToFile(path.c_str(), "GERAL", "a", "1"));
  ASSERT_TRUE(second.SaveValueToFile(path.c_str(), "GERAL", "b", "2"));
  ASSERT_TRUE(first.SaveValueToFile(path.c_str(), "Log", "c", "3"));
  EXPECT_EQ(ReadFile(path), "[GERAL]\na=1\nb=2\n\n[Log]\nc=3\n");
  // The writer's tree now holds what the other one saved.
  TZeltaMemory value;
  EXPECT_TRUE(first.Get("GERAL", "b", &value));
}

TEST(TZeltaFileIni, SaveValueOfTheValueAlreadyStoredLeavesTheFileInPlace) {
  ScratchFolder scratch;
  std::string path = scratch.File("Tokora.conf");
  TZeltaFileIni writer, other;
  ASSERT_TRUE(writer.SaveValueToFile(path.c_str(), "GERAL", "a", "1"));
  ASSERT_TRUE(other.SaveValueToFile(path.c_str(), "GERAL", "b", "2"));
  struct stat before {};
  ASSERT_EQ(0, stat(path.c_str(), &before));
  // The same value again: the file is not replaced, and the tree still learns what is there.
  ASSERT_TRUE(writer.SaveValueToFile(path.c_str(), "GERAL", "a", "1"));
  struct stat after {};
  ASSERT_EQ(0, stat(path.c_str(), &after));
  // A replaced file would get a new inode. An unchanged st_ino shows that saving the stored value
  // again left the file in place.
  EXPECT_EQ(before.st_ino, after.st_ino);
  TZeltaMemory value;
  // Even without a write, the save read the file, so the writer's tree now knows b from the other
  // object.
  EXPECT_TRUE(writer.Get("GERAL", "b", &value));
  // Another value, or an empty one where there was text, replaces it.
  ASSERT_TRUE(writer.SaveValueToFile(path.c_str(), "GERAL", "a", ""));
  EXPECT_EQ(ReadFile(path), "[GERAL]\na=\nb=2\n");
}

TEST(TZeltaFileIni, SaveValueNeverReplacesAFileThatCannotBeRead) {
  ScratchFolder scratch;
  // A folder where the file should be: unreadable as a file even for root.
  std::string folder = scratch.File("Tokora.conf");
  fs::create_directory(folder);
  TZeltaFileIni ini;
  EXPECT_FALSE(ini.LoadFromFile(folder.c_str()));
  // The save fails rather than replacing what it could not read, and the directory stays in place.
  EXPECT_FALSE(ini.SaveValueToFile(folder.c_str(), "GERAL", "a", "1"));
  EXPECT_TRUE(fs::is_directory(folder));
  TZeltaMemory value;
  // The failed save still set the value in the tree.
  EXPECT_TRUE(ini.Get("GERAL", "a", &value));  // the tree keeps the value
}

TEST(TZeltaFileIni, SaveValueNeverReplacesAFileWithoutReadPermission) {
  ScratchFolder scratch;
  std::string path = scratch.File("Locked.conf");
  WriteFile(path, "[GERAL]\nsecret=keep\n");
  // Mode 000 removes every permission, so anyone but root fails to read the file.
  chmod(path.c_str(), 0);
  // Root reads a file of mode 000: the check then runs in a child that gave up root.
  bool asRoot = geteuid() == 0;
  if (asRoot) {
    // The folder is handed to uid 65534 so the child, after dropping root, can still reach the
    // file.
    ASSERT_EQ(chown(scratch.Path.c_str(), 65534, 65534), 0);
  }
  pid_t child = asRoot ? fork() : 0;
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is set before the user, because once the uid is no longer root setgid would be
    // refused. Exit code 2 marks a failure to drop privileges.
    if (asRoot && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    TZeltaFileIni locked;
    bool refused = !locked.LoadFromFile(path.c_str()) && !locked.SaveValueToFile(path.c_str(), "GERAL", "a", "1");
    // The child reports through its exit code instead of gtest. Without root there is no fork, and
    // the check runs in the test process itself.
    if (asRoot) _exit(refused ? 0 : 1);
    EXPECT_TRUE(refused);
  } else {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  // The mode is restored so the contents can be read, to prove the refused save left the secret
  // untouched.
  chmod(path.c_str(), 0600);
  EXPECT_EQ(ReadFile(path), "[GERAL]\nsecret=keep\n");
}

TEST(TZeltaFileIni, SaveFailsInAFolderThatCannotBeWritten) {
  ScratchFolder scratch;
  std::string path = scratch.Path + "/missing-folder/Tokora.conf";
  TZeltaFileIni ini;
  EXPECT_FALSE(ini.SaveValueToFile(path.c_str(), "GERAL", "a", "1"));
  EXPECT_FALSE(ini.SaveToFile(path.c_str()));
  // Neither a file nor a lock file may be created anywhere in the scratch folder.
  EXPECT_TRUE(scratch.Names().empty());
}

TEST(TZeltaFileIni, TwoProcessesSavingAtOnceKeepEveryKey) {
  ScratchFolder scratch;
  std::string path = scratch.File("Tokora.conf");
  const int kKeys = 40;
  pid_t children[2];
  // Two forked processes save into different sections of the same file at once. The result must
  // hold all 80 keys, so neither save may drop the keys the other wrote.
  for (int child = 0; child < 2; ++child) {
    children[child] = fork();
    ASSERT_GE(children[child], 0);
    if (children[child] == 0) {
      TZeltaFileIni ini;
      ini.LoadFromFile(path.c_str());
      bool ok = true;
      for (int i = 0; i < kKeys; ++i) {
        std::string name = "P" + std::to_string(child) + "_" + std::to_string(i);
        // The call is placed before "&& ok" so every save still runs after an earlier one has
        // failed.
        ok = ini.SaveValueToFile(path.c_str(), child ? "Log" : "GERAL", name.c_str(), "v") && ok;
      }
      // _exit ends the child without running the parent's gtest teardown or atexit handlers.
      _exit(ok ? 0 : 1);
    }
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  TZeltaFileIni result;
  ASSERT_TRUE(result.LoadFromFile(path.c_str()));
  for (int child = 0; child < 2; ++child)
    for (int i = 0; i < kKeys; ++i) {
      std::string name = "P" + std::to_string(child) + "_" + std::to_string(i);
      TZeltaMemory value;
      EXPECT_TRUE(result.Get(child ? "Log" : "GERAL", name.c_str(), &value)) << name;
    }
  EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"Tokora.conf", "Tokora.conf.lock"}));
}

TEST(TZeltaFileIni, AReaderNeverSeesAnEmptyOrPartFile) {
  ScratchFolder scratch;
  std::string path = scratch.File("Tokora.conf");
  TZeltaFileIni writer;
  // A 2000-byte first value makes the file large enough that a partly written copy would show up
  // as a wrong start or end.
  ASSERT_TRUE(writer.SaveValueToFile(path.c_str(), "GERAL", "first", std::string(2000, 'x').c_str()));
  std::atomic<bool> done{false};
  std::thread writing([&] {
    for (int i = 0; i < 150; ++i)
      writer.SaveValueToFile(path.c_str(), "GERAL", ("k" + std::to_string(i % 20)).c_str(), std::to_string(i).c_str());
    done = true;
  });
  int reads = 0, bad = 0;
  // The "reads == 0" term makes the loop read at least once, even if the writer finishes first.
  while (!done || reads == 0) {
    std::string text = ReadFile(path);
    ++reads;
    // Whole file: starts with the section, ends with a line end, holds the first key.
    if (text.rfind("[GERAL]\nfirst=", 0) != 0 || text.back() != '\n') ++bad;
  }
  writing.join();
  EXPECT_EQ(bad, 0) << "of " << reads << " reads";
}

// ---- the preference store -------------------------------------------------------------------

class TZeltaRegeditTest : public conftest::ConfigFileTest {};

TEST_F(TZeltaRegeditTest, DefaultStoreIsTheProductFileInTheWorkFolder) {
  TZeltaRegedit store;
  // Passing nullptr opens the default store.
  EXPECT_TRUE(store.OpenDefaultApp(nullptr));
  EXPECT_EQ(store.Kind, TYPE_REGEDIT_FILE);
  EXPECT_EQ(std::string(store.GetRegKeyName()), ConfFile);
  struct stat status;
  ASSERT_EQ(stat((Home + "/Downloads/.Tokora").c_str(), &status), 0);
  // The work folder is created with mode 0700.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::exists(ConfFile));  // created by the first value saved

  uint32_t one = 1;
  // Group -1 writes into the GERAL section. The 4 is the byte count of the DWORD.
  ASSERT_TRUE(store.SetValue("LOG_Enabled", -1, REGEDIT_VALUE_DWORD, &one, 4));
  ASSERT_EQ(stat(ConfFile.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(ConfFile), "[GERAL]\nLOG_Enabled=1\n");
}

TEST_F(TZeltaRegeditTest, KeyNameFallsBackToApplicationNameThenUnknow) {
  struct Case {
    const char* app;
    const char* file;
    const char* expected;
  };
  // The file name is tried first, then the application name, then "Unknow". Each gets ".conf"
  // appended and is placed in the given folder.
  const Case cases[] = {{"App", "File", "/File.conf"}, {"App", nullptr, "/App.conf"}, {nullptr, nullptr, "/Unknow.conf"}};
  for (const Case& c : cases) {
    TZeltaRegedit store;
    store.Open(TYPE_REGEDIT_FILE, Home.c_str(), c.app, c.file, true);
    EXPECT_EQ(std::string(store.GetRegKeyName()), Home + c.expected);
  }
  TZeltaRegedit byModule;  // no folder given: the module folder
  byModule.Open(TYPE_REGEDIT_FILE, nullptr, "App", nullptr, true);
  EXPECT_EQ(std::string(byModule.GetRegKeyName()), Home + "/Downloads/.Tokora/App.conf");

  const char* modulePath = QVRP.myAPP_ModulePath;
  // The module path is restored before any check, so a failing expectation cannot leave it cleared
  // for later tests. With no folder at all, the key name is empty and SetValue fails.
  QVRP.myAPP_ModulePath = nullptr;  // no folder at all: no file, never "/Unknow.conf"
  TZeltaRegedit nowhere;
  nowhere.Open(TYPE_REGEDIT_FILE, nullptr, nullptr, nullptr, true);
  QVRP.myAPP_ModulePath = modulePath;
  EXPECT_STREQ(nowhere.GetRegKeyName(), "");
  uint32_t one = 1;
  EXPECT_FALSE(nowhere.SetValue("x", -1, REGEDIT_VALUE_DWORD, &one, 4));
}

TEST_F(TZeltaRegeditTest, TypedValuesAsTextAndBack) {
  struct Case {
    const char* name;
    uint32_t type;
    std::string data;
    const char* text;
    uint64_t readBack;  // numbers: the value QueryValue gives
  };
  // Copies n raw bytes of a value, so a case can pass a prefix of a number.
  auto bytes = [](const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); };
  int32_t minusThree = -3;
  uint32_t level = 0xF000001Fu;
  uint64_t level64 = 0xF000001Fu, big = 0x100000005ull, max64 = UINT64_MAX, short64 = 7;
  // A DWORD is written as signed decimal: 0xF000001F, which is 4026531871, minus 2^32 gives
  // -268435425. Read back, it is the same unsigned bits again. Two bytes of it are 0x001F on a
  // little-endian host, giving 31. UINT64 is written unsigned. TEXT and BINARY stop at the first
  // NUL.
  const Case cases[] = {
      {"DWORD negative", REGEDIT_VALUE_DWORD, bytes(&minusThree, 4), "-3", 0xFFFFFFFDu},
      {"DWORD high bit as signed", REGEDIT_VALUE_DWORD, bytes(&level, 4), "-268435425", 0xF000001Fu},
      {"DWORD from two bytes", REGEDIT_VALUE_DWORD, bytes(&level, 2), "31", 31},
      {"UINT64 with the 32-bit high bit", REGEDIT_VALUE_UINT64, bytes(&level64, 8), "4026531871", 0xF000001Fu},
      {"UINT64 above 32 bits", REGEDIT_VALUE_UINT64, bytes(&big, 8), "4294967301", 0x100000005ull},
      {"UINT64 largest", REGEDIT_VALUE_UINT64, bytes(&max64, 8), "18446744073709551615", UINT64_MAX},
      {"UINT64 from one byte", REGEDIT_VALUE_UINT64, bytes(&short64, 1), "7", 7},
      {"text", REGEDIT_VALUE_TEXT, "a=[b]", "a=[b]", 0},
      {"text stops at NUL", REGEDIT_VALUE_TEXT, std::string("ab\0cd", 5), "ab", 0},
      {"bytes stop at NUL", REGEDIT_VALUE_BINARY, std::string("xy\0z", 4), "xy", 0},
      {"empty text", REGEDIT_VALUE_TEXT, "", "", 0},
  };
  TZeltaRegedit store;
  store.OpenDefaultApp(nullptr);
  for (const Case& c : cases) {
    ASSERT_TRUE(store.SetValue(c.name, -1, c.type, c.data.data(), static_cast<uint32_t>(c.data.size()))) << c.name;
    TZeltaFileIni file;
    // A separate object reads the file from disk, so the check is against the saved text and not
    // the store's memory.
    ASSERT_TRUE(file.LoadFromFile(ConfFile.c_str()));
    TZeltaMemory text;
    ASSERT_TRUE(file.Get("GERAL", c.name, &text)) << c.name;
    EXPECT_EQ(Content(text), c.text) << c.name;
    if (c.type == REGEDIT_VALUE_DWORD || c.type == REGEDIT_VALUE_UINT64) {
      uint64_t value = 0;
      // The length is the full width of the type, so QueryValue copies the whole number.
      uint32_t length = c.type == REGEDIT_VALUE_DWORD ? 4 : 8;
      ASSERT_TRUE(store.QueryValue(c.name, -1, c.type, &value, &length)) << c.name;
      EXPECT_EQ(value, c.readBack) << c.name;
    } else {
      TZeltaMemory value;
      ASSERT_TRUE(store.QueryValue(c.name, -1, &value)) << c.name;
      EXPECT_EQ(Content(value), c.text) << c.name;
    }
  }
}

TEST_F(TZeltaRegeditTest, QueryValueLengthRules) {
  TZeltaRegedit store;
  store.OpenDefaultApp(nullptr);
  ASSERT_TRUE(store.SetValue("Name", -1, REGEDIT_VALUE_TEXT, "hello", 5));
  uint32_t big = 0x12345678u;
  ASSERT_TRUE(store.SetValue("Num", -1, REGEDIT_VALUE_DWORD, &big, 4));

  uint32_t length = 0;
  // A null buffer only reports the room needed: 5 for "hello", with no terminating NUL counted.
  EXPECT_TRUE(store.QueryValue("Name", -1, REGEDIT_VALUE_TEXT, nullptr, &length));
  EXPECT_EQ(length, 5u);

  char buffer[8];
  struct Case {
    const char* name;
    uint32_t given;
    const char* copied;
  };
  // A given length of 5 or more copies the text and is left unchanged. A length that is too short
  // fails.
  const Case cases[] = {{"exact length", 5, "hello"}, {"larger buffer", 8, "hello"}, {"one byte short", 4, nullptr},
                        {"no room", 0, nullptr}};
  for (const Case& c : cases) {
    // The buffer is zeroed each time, so STREQ works even though no NUL is copied after "hello".
    memset(buffer, 0, sizeof(buffer));
    length = c.given;
    if (c.copied) {
      EXPECT_TRUE(store.QueryValue("Name", -1, REGEDIT_VALUE_TEXT, buffer, &length)) << c.name;
      EXPECT_STREQ(buffer, c.copied) << c.name;
      EXPECT_EQ(length, c.given) << c.name;
    } else {
      // Too small: fails, copies nothing and tells the room needed.
      EXPECT_FALSE(store.QueryValue("Name", -1, REGEDIT_VALUE_TEXT, buffer, &length)) << c.name;
      EXPECT_STREQ(buffer, "") << c.name;
      EXPECT_EQ(length, 5u) << c.name;
    }
  }
  // A null length is accepted, and the copy still succeeds.
  EXPECT_TRUE(store.QueryValue("Name", -1, REGEDIT_VALUE_TEXT, buffer, nullptr));

  uint32_t number = 0;
  length = 2;  // a DWORD copies at most the length given
  EXPECT_TRUE(store.QueryValue("Num", -1, REGEDIT_VALUE_DWORD, &number, &length));
  // Only two bytes are copied. On a little-endian host these are the low half, 0x5678.
  EXPECT_EQ(number, 0x5678u);

  length = 4;
  EXPECT_FALSE(store.QueryValue("Missing", -1, REGEDIT_VALUE_DWORD, &number, &length));
  TZeltaMemory value;
  EXPECT_FALSE(store.QueryValue("Missing", -1, &value));
  // A null output fails for QueryValue, and a null value fails for SetValue.
  EXPECT_FALSE(store.QueryValue("Name", -1, nullptr));
  EXPECT_FALSE(store.SetValue("Name", -1, nullptr));
}

TEST_F(TZeltaRegeditTest, GroupsNameSectionsAndUnknownIdsUseTheFirstGroup) {
  TZeltaRegedit store;
  store.OpenDefaultApp(nullptr);
  EXPECT_TRUE(store.SetGrupoName(1, "Log"));
  // Renaming an already named group still returns true, but the first name stays.
  EXPECT_TRUE(store.SetGrupoName(1, "Other"));  // first name stays
  EXPECT_FALSE(store.SetGrupoName(3, nullptr));
  ASSERT_TRUE(store.SetValue("a", 1, REGEDIT_VALUE_TEXT, "x", 1));
  ASSERT_TRUE(store.SetValue("b", 2, REGEDIT_VALUE_TEXT, "y", 1));  // never named: GERAL
  // The sections appear in the order their first values were written.
  EXPECT_EQ(ReadFile(ConfFile), "[Log]\na=x\n\n[GERAL]\nb=y\n");
  EXPECT_EQ(store.GetGrupo(2, false), nullptr);
  // Passing true falls back to the first group, whose Id is -1, instead of returning null.
  ASSERT_NE(store.GetGrupo(2, true), nullptr);
  EXPECT_EQ(store.GetGrupo(2, true)->Id, -1);
  // The name given matches, yet deleting the group name is refused.
  EXPECT_FALSE(store.DeleteGrupoName(1, "Log"));
}

TEST_F(TZeltaRegeditTest, AStoreReadsTheFileOnlyWhenItsDefaultGroupIsMade) {
  fs::create_directories(Home + "/Downloads/.Tokora");
  WriteFile(ConfFile, "[GERAL]\nx=1\n");
  TZeltaRegedit store;
  store.OpenDefaultApp(nullptr);
  WriteFile(ConfFile, "[GERAL]\nx=2\n");
  uint32_t length = 0;
  char value[4] = {0};
  // A length of 1 is enough for "1"; the zeroed four-byte buffer supplies the terminating NUL.
  length = 1;
  store.OpenDefaultApp(nullptr);  // groups kept: no reload
  ASSERT_TRUE(store.QueryValue("x", -1, REGEDIT_VALUE_TEXT, value, &length));
  EXPECT_STREQ(value, "1");
  // Clear drops the groups, so the next open makes the default group again and reads the file
  // anew.
  store.Clear();
  store.OpenDefaultApp(nullptr);  // default group made again: reloads
  ASSERT_TRUE(store.QueryValue("x", -1, REGEDIT_VALUE_TEXT, value, &length));
  EXPECT_STREQ(value, "2");
}

TEST_F(TZeltaRegeditTest, AnEmptyFileIsWrittenAnewByTheFirstValue) {
  fs::create_directories(Home + "/Downloads/.Tokora");
  WriteFile(ConfFile, "");
  TZeltaRegedit store;
  store.OpenDefaultApp(nullptr);
  uint32_t five = 5;
  EXPECT_TRUE(store.SetValue("n", -1, REGEDIT_VALUE_DWORD, &five, 4));
  // The empty file is replaced by the encoded tree holding just this one value.
  EXPECT_EQ(ReadFile(ConfFile), "[GERAL]\nn=5\n");
}

TEST_F(TZeltaRegeditTest, RegistryKindKeepsNoData) {
  TZeltaRegedit store;
  EXPECT_TRUE(store.Open(TYPE_REGEDIT_REGISTRY, nullptr, "Tokora", nullptr, false));
  // The key name joins "SOFTWARE\\Zelta" and the application name with a '/'.
  EXPECT_EQ(std::string(store.GetRegKeyName()), "SOFTWARE\\Zelta/Tokora");
  uint32_t one = 1, length = 4;
  EXPECT_FALSE(store.SetValue("x", -1, REGEDIT_VALUE_DWORD, &one, 4));
  EXPECT_FALSE(store.QueryValue("x", -1, REGEDIT_VALUE_DWORD, &one, &length));
  // The registry kind stores nothing, and no file appears on disk.
  EXPECT_FALSE(fs::exists(ConfFile));
}
