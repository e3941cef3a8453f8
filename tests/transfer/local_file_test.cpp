/*
 * Drives the libcurl callbacks by hand, without a transfer, mostly over files in a Sandbox. A
 * TLocalFileClass gets its name from Init and is passed to a callback as the user pointer; the
 * first read, write or seek opens the file. Results show in the return values, LastError, the
 * file's bytes and the captured trace lines.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/windows_errors.h"
#include "support/sandbox.h"
#include "support/trace/trace_capture.h"
#include "transfer/client/curl_callbacks.h"
#include "transfer/client/local_file_class.h"

namespace korvant {
namespace {

TEST(LocalFile, WritesLazilyAndReadsBack) {
  testing::Sandbox sandbox;
  sandbox.WriteFile("C:\\Korvant\\keep.txt", "old content");
  TLocalFileClass stream;
  // Init only takes the name, without its trailing blanks, and the old content is still there
  // afterwards. The first write replaces that content and the second goes on behind it, so the
  // position is 3 + 3 = 6.
  stream.Init("C:\\Korvant\\keep.txt   ");
  EXPECT_EQ(stream.GetFileName(), "C:\\Korvant\\keep.txt");
  EXPECT_EQ(testing::Sandbox::ReadFile(sandbox.Host("C:\\Korvant\\keep.txt")), "old content");

  char block[] = "new";
  EXPECT_EQ(WriteToFileCallback(block, 1, 3, &stream), 3u);
  EXPECT_EQ(WriteToFileCallback(block, 1, 3, &stream), 3u);
  EXPECT_EQ(stream.FPOSITION, 6);
  EXPECT_TRUE(stream.Close());
  EXPECT_EQ(testing::Sandbox::ReadFile(sandbox.Host("C:\\Korvant\\keep.txt")), "newnew");

  TLocalFileClass reader;
  reader.Init("C:\\Korvant\\keep.txt");
  char buffer[16] = {};
  EXPECT_EQ(ReadFromFileCallback(buffer, 1, sizeof buffer, &reader), 6u);
  EXPECT_EQ(std::string(buffer, 6), "newnew");
  EXPECT_EQ(ReadFromFileCallback(buffer, 1, sizeof buffer, &reader), 0u);  // end of file
}

TEST(LocalFile, FailuresAreTracedAndReportedToLibcurl) {
  testing::Sandbox sandbox;
  testing::TraceCapture trace;
  TLocalFileClass missingFolder;
  missingFolder.Init("C:\\Nergens\\a.txt");
  char block[] = "x";
  EXPECT_EQ(WriteToFileCallback(block, 1, 1, &missingFolder), kCallbackFailure);
  EXPECT_EQ(missingFolder.LastError(), platform::kErrorPathNotFound);

  TLocalFileClass missingFile;
  missingFile.Init("C:\\Korvant\\weg.txt");
  // The folder has to exist here, so that only the file is missing and the error is "file not
  // found" instead of "path not found".
  std::filesystem::create_directories(sandbox.Host("C:\\Korvant"));
  EXPECT_EQ(ReadFromFileCallback(block, 1, 1, &missingFile), kCallbackFailure);
  EXPECT_EQ(missingFile.LastError(), platform::kErrorFileNotFound);

  TLocalFileClass folder;
  folder.Init("C:\\Korvant");
  EXPECT_EQ(ReadFromFileCallback(block, 1, 1, &folder), kCallbackFailure);
  EXPECT_EQ(folder.LastError(), platform::kErrorAccessDenied);

  // The whole list is compared, so an extra or repeated line fails the test too.
  EXPECT_EQ(trace.Lines(), (std::vector<std::string>{
                               "[libcurl] CreateFile(C:\\Nergens\\a.txt) error",
                               "[libcurl] OpenFile(C:\\Korvant\\weg.txt error",
                               "[libcurl] OpenFile(C:\\Korvant error",
                           }));
  EXPECT_FALSE(std::filesystem::exists(sandbox.Host("C:\\Korvant\\weg.txt")));
}

TEST(LocalFile, WithoutAStreamDataIsDroppedButNothingIsRead) {
  char block[8] = {};
  // The count returned is 2 * 4 = 8 although nothing is kept, because libcurl takes a smaller
  // count as a write error. Reading without a stream has to fail, since 0 would pass for the end
  // of the file.
  EXPECT_EQ(WriteToFileCallback(block, 2, 4, nullptr), 8u);
  EXPECT_EQ(ReadFromFileCallback(block, 1, 8, nullptr), kCallbackFailure);
  EXPECT_EQ(WriteToBufferCallback(block, 1, 8, nullptr), kCallbackFailure);
  std::string buffer = "ab";
  char more[] = "cd";
  EXPECT_EQ(WriteToBufferCallback(more, 1, 2, &buffer), 2u);
  EXPECT_EQ(buffer, "abcd");
  // For both callbacks 0 tells libcurl to go on.
  EXPECT_EQ(ChunkEndCallback(nullptr), 0);
  EXPECT_EQ(ProgressCallback(nullptr, 1, 2, 3, 4), 0);
}

TEST(LocalFile, NameIsCutAndANeverOpenedStreamClosesQuietly) {
  testing::TraceCapture trace;
  TLocalFileClass stream;
  stream.Init("C:\\" + std::string(300, 'a'));
  // The name given has 3 + 300 = 303 characters and is cut to 259.
  EXPECT_EQ(stream.GetFileName().size(), 259u);
  EXPECT_TRUE(stream.Close());
  EXPECT_TRUE(trace.Lines().empty());
}

// A resumed download writes on at the end of what an earlier run left; a resumed upload reads on
// from where the remote file ends.
TEST(LocalFile, AResumedTransferGoesOnWhereTheFileStopped) {
  testing::Sandbox sandbox;
  sandbox.WriteFile("C:\\Korvant\\big.bin.part", "first half,");
  TLocalFileClass appending;
  appending.Init("C:\\Korvant\\big.bin.part");
  // Has to come before the first write, which opens the file; without it the earlier content would
  // be replaced, as in the first test.
  appending.SetAppend(true);
  char second[] = "second half";
  EXPECT_EQ(WriteToFileCallback(second, 1, 11, &appending), 11u);
  EXPECT_TRUE(appending.Close());
  EXPECT_EQ(testing::Sandbox::ReadFile(sandbox.Host("C:\\Korvant\\big.bin.part")),
            "first half,second half");

  TLocalFileClass reader;
  reader.Init("C:\\Korvant\\big.bin.part");
  // The seek opens the file itself. "first half," is 11 bytes long, so offset 11 is where "second
  // half" starts.
  EXPECT_EQ(SeekFileCallback(&reader, 11, SEEK_SET), 0);
  char buffer[32] = {};
  EXPECT_EQ(ReadFromFileCallback(buffer, 1, sizeof buffer, &reader), 11u);
  EXPECT_EQ(std::string(buffer, 11), "second half");

  testing::TraceCapture trace;
  EXPECT_EQ(SeekFileCallback(&reader, 0, SEEK_END), 1) << "only seeks from the start";
  EXPECT_EQ(SeekFileCallback(nullptr, 0, SEEK_SET), 1);
  TLocalFileClass missing;
  missing.Init("C:\\Korvant\\weg.bin");
  EXPECT_EQ(SeekFileCallback(&missing, 5, SEEK_SET), 1);
  EXPECT_EQ(trace.Lines(),
            std::vector<std::string>{"[libcurl] OpenFile(C:\\Korvant\\weg.bin error"});
}

}  // namespace
}  // namespace korvant
