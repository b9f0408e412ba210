// The update's manifest: its version and sha256sum lines, the texts that are no manifest, the publisher's
// signature and the version it must exceed, and how downloads are held against it.
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UpgradeTestSupport.h"
#include "upgrade/UpdateManifest.h"

namespace {
// Hashes of the one-byte contents "a" and "b", which the tests below use as whole files.
const std::string HashA = HexOf(Sha256Of("a"));  // ca978112...
const std::string HashB = HexOf(Sha256Of("b"));
}  // namespace

TEST(UpdateManifest, IsReadFromItsVersionLineAndSha256sumLines) {
  EXPECT_EQ(HashA, "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb");
  // sha256sum's text and binary forms, upper-case hex, comments and empty lines, a last line without its line feed.
  std::string upper = HashB;
  // toupper is undefined for negative values, and a plain char may be negative, hence the cast to
  // unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The version stands after the first file line, so its place among the lines is free. The second
  // path contains a space and has to be taken whole up to the end of the text.
  const std::string text = "# Brenlow 2.10, made for the tests\n\n" + HashA + "  brenlow\nversion 2.10\n" + upper +
                           " *data/My Effects/grain.dat";
  std::string reason;
  const std::optional<TUpdateManifest> manifest = ParseUpdateManifest(text, &reason);
  ASSERT_TRUE(manifest.has_value()) << reason;
  // The text keeps its final zero for messages, while the number used for comparing is 2.1.
  EXPECT_EQ(manifest->VersionText, "2.10");
  EXPECT_DOUBLE_EQ(manifest->Version, 2.1);
  ASSERT_EQ(manifest->Files.size(), 2u);
  EXPECT_EQ(manifest->Files[0].RelativePath, "brenlow");
  EXPECT_EQ(manifest->Files[0].Hash, Sha256Of("a"));
  EXPECT_EQ(manifest->Files[1].RelativePath, "data/My Effects/grain.dat");
  // The hash is held as bytes, so the upper-case digits of this line give the same value as
  // lower-case ones.
  EXPECT_EQ(manifest->Files[1].Hash, Sha256Of("b"));
  // Find returns a pointer into Files, valid as long as the manifest and its vector stay
  // unchanged. It compares the whole relative path, so the bare file name below finds nothing.
  EXPECT_EQ(manifest->Find("data/My Effects/grain.dat"), &manifest->Files[1]);
  EXPECT_EQ(manifest->Find("grain.dat"), nullptr);
}

TEST(UpdateManifest, TextsThatAreNoManifestSayWhy) {
  const std::string version = "version 2.1\n";
  // Reason is a part of the message, not all of it; lines in messages count from 1. The hash cases
  // miss the form by one step each: 63 digits, 65 digits, 64 characters with a "g" among them, and
  // one space where two characters belong. A name listed twice is refused even though its two
  // hashes differ.
  const struct {
    std::string Text;
    const char* Reason;
  } cases[] = {
      {"", "names no version"},
      {HashA + "  brenlow\n", "names no version"},
      {version, "names no file"},
      {version + "# only a comment\n", "names no file"},
      {"version two\n" + HashA + "  brenlow\n", "line 1 of the manifest names no version number"},
      {version + "version 2.2\n" + HashA + "  brenlow\n", "line 2 of the manifest names a second version"},
      {"Version 2.1\n" + HashA + "  brenlow\n", "neither a version nor a SHA-256"},
      {version + HashA + "  brenlow\r\n", "line 2 of the manifest ends with a carriage return"},
      {version + HashA.substr(1) + "  brenlow\n", "neither a version nor a SHA-256"},
      {version + HashA + "0  brenlow\n", "neither a version nor a SHA-256"},
      {version + "g" + HashA.substr(1) + "  brenlow\n", "neither a version nor a SHA-256"},
      {version + HashA + " brenlow\n", "neither a version nor a SHA-256"},
      {version + HashA + "  \n", "neither a version nor a SHA-256"},
      // sha256sum escapes a name holding "\" or a line feed with a "\" before the line.
      {version + "\\" + HashA + "  data\\\\x\n", "neither a version nor a SHA-256"},
      {version + HashA + "  brenlow\n" + HashB + "  brenlow\n", "line 3 of the manifest names brenlow a second time"},
      {version + HashA + "  /usr/bin/brenlow\n", "a place outside the program's own files: \"/usr/bin/brenlow\""},
      {version + HashA + "  ../brenlow\n", "a place outside the program's own files"},
      {version + HashA + "  data/../../brenlow\n", "a place outside the program's own files"},
      {version + HashA + "  ./brenlow\n", "a place outside the program's own files"},
      {version + HashA + "  data//brenlow\n", "a place outside the program's own files"},
      {version + HashA + "  data/\n", "a place outside the program's own files"},
      {version + HashA + "  data\\brenlow\n", "a place outside the program's own files"},
      {version + HashA + "  bren\tlow\n", "a place outside the program's own files"},
      {version + HashA + "  Update.dat\n", "a place outside the program's own files"},
      {version + HashA + "  UpdateFiles/brenlow\n", "a place outside the program's own files"},
      {version + HashA + "  Update.manifest\n", "a place outside the program's own files"},
      {version + HashA + "  Update.manifest.sig\n", "a place outside the program's own files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string reason;
    EXPECT_FALSE(ParseUpdateManifest(c.Text, &reason).has_value());
    EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
  }
}

TEST(UpdateManifest, OnlyTheSignedManifestOfANewerVersionCounts) {
  // Two separate key pairs. The stranger's signature is well made, but it does not match the
  // publisher's key used in the checks.
  const TTestPublisher publisher, stranger;
  const TReleaseFiles release = {{"brenlow", "a"}, {"data/format.dat", "b"}};
  const std::string text = ManifestText("2.10", release);
  std::string reason;
  // The accepted case comes first: with this text, signature and key passing for 2.0, each refusal
  // below can be put down to what its row changes.
  ASSERT_TRUE(CheckSignedManifest(text, publisher.Sign(text), publisher.Key(), "2.0", &reason)) << reason;
  // Installed is the version the manifest has to exceed. For 2.5 the manifest's 2.10 counts as
  // older, since 2.1 is less than 2.5; comparing the parts as whole numbers would put 10 above 5
  // and let it through. In the row changed after signing, the text says 2.11 but the signature was
  // made for 2.10.
  const struct {
    const char* Name;
    std::string Text, Signature, Installed;
    const char* Reason;
  } cases[] = {
      {"signed by someone else", text, stranger.Sign(text), "2.0", "does not carry the publisher's signature"},
      {"no signature", text, "", "2.0", "does not carry the publisher's signature"},
      {"changed after signing", ManifestText("2.11", release), publisher.Sign(text), "2.0",
       "does not carry the publisher's signature"},
      {"signed, but no manifest", "version 2.1\n", publisher.Sign("version 2.1\n"), "2.0", "names no file"},
      // Versions compare as decimal numbers: 2.10 is 2.1.
      {"the installed version", text, publisher.Sign(text), "2.1",
       "the update's manifest is for version 2.10, which is not newer than 2.1"},
      {"an older version", text, publisher.Sign(text), "2.5", "which is not newer than 2.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_FALSE(CheckSignedManifest(c.Text, c.Signature, publisher.Key(), c.Installed, &reason).has_value());
    EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
  }
}

TEST(UpdateManifest, DownloadsAreItsFilesAtTheirPlacesWithTheirHashes) {
  const std::optional<TUpdateManifest> manifest =
      ParseUpdateManifest(ManifestText("2.1", {{"brenlow", "a"}, {"data/format.dat", "b"}}));
  ASSERT_TRUE(manifest.has_value());
  std::string reason;
  // The places are given in the reverse of the manifest's order, which must not matter.
  EXPECT_TRUE(CoversManifest(*manifest, {"data/format.dat", "brenlow"}, &reason)) << reason;
  // The check works both ways: each file of the manifest needs a download, and each download needs
  // a file in the manifest. The second row breaks both rules, and the unknown place is the one
  // reported. The last row names every file, so only the repetition can refuse it.
  const struct {
    std::vector<std::string> Places;
    const char* Reason;
  } refused[] = {
      {{"brenlow"}, "the update leaves out data/format.dat, a file of its manifest"},
      {{"brenlow", "format.dat"}, "format.dat is not a file of the update's manifest"},
      {{"brenlow", "data/format.dat", "hooks/x.so"}, "hooks/x.so is not a file of the update's manifest"},
      {{"brenlow", "brenlow", "data/format.dat"}, "brenlow comes twice"},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(CoversManifest(*manifest, c.Places, &reason));
    EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
  }

  // The fourth character string is the file's content, not its hash; its SHA-256 is worked out and
  // compared with the one listed for that place.
  EXPECT_TRUE(MatchesManifest(*manifest, "data/format.dat", "b", &reason)) << reason;
  // Another file's bytes (signed or not), or the right bytes at a place the manifest does not name.
  EXPECT_FALSE(MatchesManifest(*manifest, "brenlow", "b", &reason));
  // The message gives the hash of the bytes received first, here that of "b", and then the one the
  // manifest lists.
  EXPECT_EQ(reason, "brenlow is not the file the update's manifest names (SHA-256 " + HashB + ", not " + HashA + ")");
  // These bytes are right for data/format.dat, but the place is looked up by its full path, so the
  // refusal speaks of the place and not of a hash.
  EXPECT_FALSE(MatchesManifest(*manifest, "format.dat", "b", &reason));
  EXPECT_EQ(reason, "format.dat is not a file of the update's manifest");
}
