// The program as administrators and scripts run it, and what survives a killed publisher.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <set>

#include "store.h"
#include "support.h"

namespace kxs {
namespace {

struct RunResult {
  int code;
  std::string output;
};

RunResult Exe(const std::string& args) {
  const std::string cmd = std::string(KESTRIX_SERVER_EXE) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  const int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(AdminTest, KeysImportsAndRefusals) {
  const auto dir = test::TempDir("admin");
  const std::string key = (dir / "key.pem").string(), db = (dir / "k.db").string();

  // The front never takes a key; the signer does, and will not start without one.
  RunResult r = Exe("serve --port 0 --db " + db + " --key " + key);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.output.find("holds no private key"), std::string::npos) << r.output;
  r = Exe("signer --signer " + (dir / "s.sock").string() + " --db " + db + " --key " + key);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.output.find("not found"), std::string::npos) << r.output;

  ASSERT_EQ(Exe("genkey " + key).code, 0);
  struct stat st{};
  ASSERT_EQ(stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream pem(key);
  std::string first;
  std::getline(pem, first);
  EXPECT_EQ(first, "-----BEGIN PRIVATE KEY-----");  // PKCS#8
  EXPECT_NE(Exe("genkey " + key).code, 0);           // never overwritten

  const std::string defs = std::string(KESTRIX_SOURCE_DIR) + "/packaging/definitions";
  r = Exe("import " + defs + " --db " + db + " --at \"5/5/2026 5:05:05 PM\"");
  ASSERT_EQ(r.code, 0) << r.output;
  // 3 programs, 7 files less the 2 that are programs, 6 registry, 3 cookies, 3 folders, 8 safe.
  EXPECT_NE(r.output.find("28 added at 5/5/2026 5:05:05 PM"), std::string::npos) << r.output;
  r = Exe("import " + defs + " --db " + db);
  EXPECT_NE(r.output.find("nothing new (28 already live"), std::string::npos) << r.output;

  r = Exe("publish REG \"2^SOFTWARE\\X^=X|2^SOFTWARE\\X|Adware\" --db " + db + " --at \"5/5/2026 5:05:05 PM\"");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.output.find("at 5/5/2026 5:05:06 PM"), std::string::npos) << r.output;
  EXPECT_NE(Exe("publish REG \"no fields\" --db " + db).code, 0);
  // A date the client cannot read back, or far ahead, would be the current date for good.
  for (const char* at : {"12/31/9999 11:59:59 PM", "1/1/2100"}) {
    r = Exe("publish COOK ahead.example --db " + db + " --at \"" + at + "\"");
    EXPECT_EQ(r.code, 2) << at;
    EXPECT_NE(r.output.find("more than one day ahead"), std::string::npos) << r.output;
  }
  EXPECT_EQ(Exe("withdraw SDIR \"SDIR|Windows|[windir]|\" --db " + db).code, 0);
  EXPECT_NE(Exe("withdraw SDIR \"SDIR|Windows|[windir]|\" --db " + db).code, 0);  // no longer live
  r = Exe("list --db " + db);
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 29);
  EXPECT_EQ(Exe("frobnicate").code, 2);
}

TEST(DurabilityTest, KilledPublisherLosesNoCommittedDefinition) {
  const auto dir = test::TempDir("kill");
  const std::string db = (dir / "k.db").string();
  SqliteStore(db, 1).Publish({{"FILE", "first.dll=F|[system]"}}, NowLocal());
  int pipe_fd[2];
  ASSERT_EQ(pipe(pipe_fd), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fd[0]);
    SqliteStore store(db, 1);
    for (int i = 0;; ++i) {
      const auto c = store.Publish({{"FILE", "f" + std::to_string(i) + ".dll=T|[system]"}, {"COOK", "s" + std::to_string(i) + ".example"}},
                                   NowLocal());
      const std::string line = std::to_string(c.rows.front().id) + " " + std::to_string(c.rows.back().id) + "\n";
      if (write(pipe_fd[1], line.data(), line.size()) < 0) _exit(1);
    }
  }
  close(pipe_fd[1]);
  std::string reported;
  char buf[4096];
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < until) {
    const ssize_t n = read(pipe_fd[0], buf, sizeof buf);
    if (n <= 0) break;
    reported.append(buf, static_cast<size_t>(n));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(pipe_fd[0]);
  reported.erase(reported.rfind('\n') + 1);  // a half-written last line says nothing

  std::set<int64_t> present;
  SqliteStore store(db, 1);
  for (const Definition& d : store.All()) present.insert(d.id);
  std::istringstream in(reported);
  int64_t a, b;
  size_t changes = 0;
  while (in >> a >> b) {
    ++changes;
    EXPECT_TRUE(present.count(a) && present.count(b)) << a << " " << b;
  }
  EXPECT_GT(changes, 5u);
  // A change is whole: each commit added both of its rows or neither.
  EXPECT_EQ((present.size() - 1) % 2, 0u);
  // The database still takes changes after the kill.
  EXPECT_FALSE(store.Publish({{"FILE", "after.dll=A|[system]"}}, NowLocal()).rows.empty());
}


TEST(StoreTest, TheFrontReadsDefinitionsOnlyAndSubmissionsStopAtTheirCap) {
  const auto dir = test::TempDir("store");
  const std::string db = (dir / "k.db").string();
  test::WriteFile(db, "");
  ASSERT_EQ(chmod(db.c_str(), 0644), 0);  // as an older version left it
  SqliteStore front(db, 2, Access::kReadOnly);
  EXPECT_FALSE(front.NewestChange());
  EXPECT_THROW(front.Publish({{"FILE", "x.dll=X|[system]"}}, NowLocal()), StoreError);
  EXPECT_THROW(front.SetLanguageFile(21, "x"), StoreError);
  const Seconds at = *ParseDate("5/5/2026 5:05:05 PM");
  SqliteStore(db, 1).Publish({{"FILE", "x.dll=X|[system]"}}, at);
  EXPECT_EQ(front.NewestChange(), at);  // a change the administrator made meanwhile
  EXPECT_EQ(front.All().size(), 1u);

  const std::string subs_path = (dir / "k-submissions.db").string();
  EXPECT_EQ(SubmissionsPathFor(db), subs_path);
  EXPECT_EQ(SubmissionsPathFor("/srv/k.v1/defs"), "/srv/k.v1/defs-submissions");
  {
    SqliteSubmissions subs(subs_path, 256 * 1024);
    size_t added = 0;
    Submitted last = Submitted::kAdded;
    std::string data;
    for (int i = 0; i < 2000 && last != Submitted::kFull; ++i) {
      data = std::to_string(i) + std::string(1000, 'd');
      last = subs.Submit(data, at);
      if (last == Submitted::kAdded) ++added;
    }
    EXPECT_EQ(last, Submitted::kFull);
    EXPECT_GT(added * 1000, 256u * 1024 / 8);  // the cap holds more than a token amount
    EXPECT_FALSE(subs.Received(data));
    EXPECT_EQ(subs.Submit("0" + std::string(1000, 'd'), at), Submitted::kSkipped);
  }
  EXPECT_LE(std::filesystem::file_size(subs_path), 256u * 1024);
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    struct stat st{};
    ASSERT_EQ(stat(f.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << f.path();
  }
}

}  // namespace
}  // namespace kxs
