// Standard streams that are slow, full or redirected, and download targets
// that are standard output or that the user may only partly write.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "harness/service_test.h"
#include "harness/terminal.h"

namespace marvolin::test {
namespace {
namespace fs = std::filesystem;

class Streams : public ServiceTest {};

// Lines of text, long enough to fill a pipe several times over.
std::string manyLines() {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "regel " + std::to_string(i) + "\n";
  return text;
}

TEST_F(Streams, ANonBlockingPipeReadSlowlyGetsEverything) {
  const std::string body = manyLines();
  service.on("GET", "/api/v2/groot", Reply{200, body, "text/plain"});
  RunOptions options;
  options.nonBlockingStdout = true;
  options.slowReader = true;
  RunResult r = world.runWith({"api", "GET", "/groot"}, options);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out == body + "\n")
      << "got " << r.out.size() << " of " << body.size() + 1 << " bytes";

  const RunResult help = world.run({"help"});
  r = world.runWith({"help"}, options);
  EXPECT_EQ(r.out, help.out);
  EXPECT_EQ(r.status, 0);
}

TEST_F(Streams, AFullDiskOnStandardOutputFailsTheRun) {
  service.on("GET", "/api/v2/tekst", Reply{200, "gewone tekst", "text/plain"});
  service.on("GET", "/api/v2/fout", Reply{404, R"({"message":"weg"})"});
  RunOptions full;
  full.stdoutFile = "/dev/full";
  const std::string failure = "fout: schrijven naar standaarduitvoer: No space left on device\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"version"}, {"help"}, {"api", "GET", "/tekst"}}) {
    const RunResult r = world.runWith(args, full);
    EXPECT_EQ(r.err, failure) << args[0];
    EXPECT_EQ(r.status, 1) << args[0];
  }
  // A failing command keeps its status; the output failure still shows.
  const RunResult usage = world.runWith({}, full);
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.err.substr(usage.err.size() - failure.size()), failure);
}

TEST_F(Streams, DownloadToStandardOutputAppendsToItsFile) {
  service.on("GET", "/api/v2/x", Reply{200, "de inhoud\n", "application/pdf"});
  const fs::path log = world.writeFile("log.txt", "eerder\n");
  RunOptions appending;
  appending.stdoutFile = log;
  // The file holds the documents and nothing else; each confirmation goes
  // to standard error.
  for (const std::string& target :
       {std::string("/dev/stdout"), std::string("/dev/fd/1"), log.string()}) {
    const RunResult r = world.runWith({"api", "GET", "/x", "-o", target}, appending);
    EXPECT_EQ(r.err, "geschreven: " + target + " (10 bytes)\n") << target;
    EXPECT_EQ(r.status, 0) << target;
  }
  EXPECT_EQ(world.readFile(log), "eerder\nde inhoud\nde inhoud\nde inhoud\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(world.workDir()), fs::directory_iterator()), 1);

  // Through a pipe, too, and for the proof download.
  service.on("GET", "/api/v2/postal/P1/proof", Reply{200, "%PDF-bewijs", "application/pdf"});
  const RunResult piped = world.run({"api", "GET", "/x", "-o", "/dev/stdout"});
  EXPECT_EQ(piped.out, "de inhoud\n");
  EXPECT_EQ(piped.err, "geschreven: /dev/stdout (10 bytes)\n");
  EXPECT_EQ(piped.status, 0);
  const RunResult proof = world.run({"postal", "proof", "P1", "-o", "/dev/stdout"});
  EXPECT_EQ(proof.out, "%PDF-bewijs");
  EXPECT_EQ(proof.err, "geschreven: /dev/stdout (11 bytes)\n");
  EXPECT_EQ(proof.status, 0);
}

TEST_F(Streams, TargetsTheUserMayOnlyPartlyWrite) {
  service.on("GET", "/api/v2/x", Reply{200, "nieuw", "application/pdf"});
  world.writeFile("ro.pdf", "oud");
  world.writeFile("map/rw.pdf", "oud");
  world.runAsUnprivilegedUser();
  ::chmod((world.workDir() / "ro.pdf").c_str(), 0444);
  ::chmod((world.workDir() / "map").c_str(), 0555);

  RunResult r = world.run({"api", "GET", "/x", "-o", "ro.pdf"});
  EXPECT_EQ(r.err, "fout: open ro.pdf: Permission denied\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(world.readFile("ro.pdf"), "oud");
  EXPECT_TRUE(service.requests().empty()) << "asked for the body of a file it cannot write";

  // The folder takes no temporary file, but the file itself may be written.
  r = world.run({"api", "GET", "/x", "-o", "map/rw.pdf"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "geschreven: map/rw.pdf (5 bytes)\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(world.readFile("map/rw.pdf"), "nieuw");

  // A new file there cannot be made at all.
  r = world.run({"api", "GET", "/x", "-o", "map/nieuw.pdf"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(world.exists("map/nieuw.pdf"));
}

TEST_F(Streams, InterruptedDownloadLeavesNothingBehind) {
  // Half an answer, then the connection stays open until the test is done.
  const std::string half(64 * 1024, 'x');
  auto done = std::make_shared<std::atomic<bool>>(false);
  service.on("GET", "/api/v2/traag",
             Reply{200, "", "", {}, [half, done](const httplib::Request&, httplib::Response& res) {
                     res.set_content_provider(
                         2 * half.size(), "application/octet-stream",
                         [half, done](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                           if (offset == 0) return sink.write(half.data(), half.size());
                           std::this_thread::sleep_for(std::chrono::milliseconds(20));
                           return !done->load();
                         });
                   }});
  world.writeFile("doc.pdf", "oude inhoud");
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    done->store(false);
    BackgroundRun running(programUnderTest(), {"api", "GET", "/traag", "-o", "doc.pdf"},
                          world.env(), world.workDir());
    // Wait until the temporary file beside the target holds the first half.
    bool writing = false;
    for (int i = 0; i < 3000 && !writing; ++i) {
      for (const auto& entry : fs::directory_iterator(world.workDir())) {
        writing = writing || (entry.path().filename().string().starts_with(".doc.pdf.tmp-") &&
                              entry.file_size() == half.size());
      }
      if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(writing) << "the download never started";
    EXPECT_EQ(running.stop(signalNumber), 128 + signalNumber);
    done->store(true);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(world.workDir())) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"doc.pdf"});
    EXPECT_EQ(world.readFile("doc.pdf"), "oude inhoud");
  }
}

// An answer that is not JSON may hold what steers a terminal (here an
// escape sequence that retitles the window): a terminal gets it in its shown
// form, a pipe byte for byte. JSON stays exactly as it came everywhere.
TEST_F(Streams, AnswersThatAreNoJSONAreShownHarmlesslyOnATerminal) {
  const std::string body = "\x1b]0;PWNED\x07hello";
  service.on("GET", "/api/v2/mailboxes", Reply{200, body, "text/plain"});
  for (const std::vector<std::string>& args : {std::vector<std::string>{"mailboxes"},
                                               {"mailboxes", "--json"},
                                               {"api", "GET", "/mailboxes"}}) {
    const TerminalRun t = runOnTerminal(world, args, "", "", StandardOutput::Terminal);
    EXPECT_EQ(t.screen, "^[]0;PWNED^Ghello\r\n") << args.back();
    EXPECT_EQ(t.status, 0) << args.back();
    expectRun(args, body + "\n");
  }

  // A line feed of its own is shown too, so the program still ends the line.
  service.on("GET", "/api/v2/mailboxes", Reply{200, "a\nb\n", "text/plain"});
  EXPECT_EQ(runOnTerminal(world, {"mailboxes", "--json"}, "", "", StandardOutput::Terminal).screen,
            "a^Jb^J\r\n");
  expectRun({"mailboxes", "--json"}, "a\nb\n");

  // JSON with a right-to-left override in a string, raw and re-indented.
  const std::string json = "{\"naam\":\"\u202Eabc\"}";
  service.json("GET", "/api/v2/mailboxes", json);
  EXPECT_EQ(runOnTerminal(world, {"mailboxes", "--json"}, "", "", StandardOutput::Terminal).screen,
            json + "\r\n");
  EXPECT_EQ(runOnTerminal(world, {"mailboxes"}, "", "", StandardOutput::Terminal).screen,
            "{\r\n  \"naam\": \"\u202Eabc\"\r\n}\r\n");
}

}  // namespace
}  // namespace marvolin::test
