/*
 * Checks how the loader finds, opens, binds and unloads the FFmpeg and SDL libraries, first
 * against a fake dynamic linker and then against the real one. Tests on the fixture give the
 * loader a fake that answers from sets filled by the test, records each path it is asked to open
 * and counts open handles. Expectations then compare that record, the loader's state and its error
 * text. A fault has to be put into the fake before the load that should meet it.
 */
#include <cfenv>
#include <map>
#include <set>

#include "common/TestSupport.h"
#include "ffbind/FFLoader.h"
#include "ffbind/FFLogger.h"
#include "ffbind/UnicodeProtocol.h"

namespace {
// Stands in for the dynamic linker: libraries can be missing, report another version or lack a function.
class TFakeLibraries : public TLibrarySystem {
public:
  std::set<std::string> Missing;             // file names that do not load
  std::map<TLibraryKind, int> Versions;      // reported major versions (default: the expected one)
  std::set<std::string> MissingFunctions;    // names no library exports
  std::set<std::string> FilesOnDisk;         // full paths that exist
  std::vector<std::string> Opened;           // paths passed to Open, in order
  // Successful opens minus closes. Opened also lists failed attempts, so the two can differ.
  int OpenHandles = 0;

  bool FileExists(const std::string& path) override { return FilesOnDisk.count(path) > 0; }
  void* Open(const std::string& path, std::string& error) override {
    Opened.push_back(path);
    // A bare name has no slash: rfind gives npos, and adding 1 wraps to 0, so the whole string is
    // kept. Missing therefore matches with or without a folder.
    const std::string name = path.substr(path.rfind('/') + 1);
    if (Missing.count(name)) {
      error = name + ": cannot open shared object file: No such file or directory";
      return nullptr;
    }
    ++OpenHandles;
    // The handle is a heap copy of the file name, which lets Symbol name the library in its error.
    // Close must get this same pointer exactly once, since it deletes it.
    return new std::string(name);
  }
  void* Symbol(void* handle, const char* name, std::string& error) override {
    if (MissingFunctions.count(name)) {
      error = *static_cast<std::string*>(handle) + ": undefined symbol: " + name;
      return nullptr;
    }
    return handle;  // any non-null address
  }
  void Close(void* handle) override {
    --OpenHandles;
    delete static_cast<std::string*>(handle);
  }
  int MajorVersion(TLibraryKind kind, void*) override {
    auto it = Versions.find(kind);
    return it != Versions.end() ? it->second : LibraryItem(kind).ExpectedVersion;
  }
};

struct LoaderTest : testing::Test {
  // Declared before the loader and so destroyed after it: the loader holds a pointer to the fake.
  TFakeLibraries fake;
  TFFmpegLoader loader;
  void SetUp() override { loader.SetLibrarySystem(&fake); }
  void TearDown() override {
    // avdevice is in neither set, so it has to be added for the handle count to reach 0.
    loader.UnloadLibs(PlayerLibraries + EngineLibraries + TLibraryKinds{lkAVDevice});
    EXPECT_EQ(fake.OpenHandles, 0) << "every handle the loader opened is closed again";
  }
};
}  // namespace

TEST_F(LoaderTest, FileNamesFollowTheLinuxRule) {
  EXPECT_EQ(loader.LibraryFileName(lkAVCodec), "libavcodec.so." + std::to_string(LibraryItem(lkAVCodec).MajorVersion));
  EXPECT_EQ(loader.LibraryFileName(lkAVFormat), "libavformat.so.59");
  EXPECT_EQ(loader.LibraryFileName(lkSwScale), "libswscale.so.6");
  EXPECT_EQ(loader.LibraryFileName(lkSDL), "libSDL2-2.0.so.0");
  EXPECT_EQ(loader.LibraryFileName(lkMSVCRT), "libc.so.6");
}

TEST_F(LoaderTest, LoadsASetAndInstallsLogSinkAndWideNamesEveryTime) {
  ASSERT_TRUE(loader.LoadLibs(EngineLibraries)) << loader.LastError();
  EXPECT_TRUE(loader.LibsLoaded(EngineLibraries));
  EXPECT_FALSE(loader.LibLoaded(lkSDL));
  EXPECT_FALSE(loader.LibLoaded(lkAVDevice)) << "avdevice belongs to no set";
  EXPECT_EQ(loader.LogInstallCount(), 1);
  EXPECT_EQ(loader.ProtocolRegisterCount(), 1);
  EXPECT_TRUE(WideNameProtocolRegistered());
  EXPECT_TRUE(Logger().LibraryLogInstalled());

  // A second load finds everything bound: nothing is opened again, but the two installations repeat.
  const std::size_t opened = fake.Opened.size();
  // The unchanged open count also shows that the probe set lies within the engine set.
  ASSERT_TRUE(loader.LoadLibs(ProbeLibraries));
  EXPECT_EQ(fake.Opened.size(), opened);
  EXPECT_EQ(loader.LogInstallCount(), 2);
  EXPECT_EQ(loader.ProtocolRegisterCount(), 2);

  // The player's set only adds SDL.
  ASSERT_TRUE(loader.LoadLibs(PlayerLibraries));
  EXPECT_EQ(fake.Opened.size(), opened + 1);
  EXPECT_EQ(fake.Opened.back(), "libSDL2-2.0.so.0");
}

TEST_F(LoaderTest, HookLibraryLogOffSkipsTheSink) {
  // Has to be set before the load, as the sink is installed during LoadLibs. The protocol is still
  // registered.
  loader.HookLibraryLog = false;
  ASSERT_TRUE(loader.LoadLibs(ProbeLibraries));
  EXPECT_EQ(loader.LogInstallCount(), 0);
  EXPECT_EQ(loader.ProtocolRegisterCount(), 1);
}

TEST_F(LoaderTest, ALaterFailureUnloadsTheWholeSetWithTheLoadersText) {
  struct Case {
    const char* what;
    std::function<void(TFakeLibraries&)> breakIt;
    std::string expectedError;
  };
  // The file name appears twice in the expected messages: once in the loader's own prefix and once
  // in the linker's text, which the loader passes on unchanged.
  const std::string util = "libavutil.so." + std::to_string(LibraryItem(lkAVUtil).MajorVersion);
  const Case cases[] = {
      {"missing file", [&](TFakeLibraries& f) { f.Missing.insert(util); },
       "Load library " + util + " error: " + util + ": cannot open shared object file: No such file or directory"},
      {"missing function", [](TFakeLibraries& f) { f.MissingFunctions.insert("av_dict_get"); },
       "Load function av_dict_get@" + util + " error: " + util + ": undefined symbol: av_dict_get"},
      {"wrong version", [](TFakeLibraries& f) { f.Versions[lkAVUtil] = 56; },
       "Load library " + util + " error: version 56 found, version " +
           std::to_string(LibraryItem(lkAVUtil).ExpectedVersion) + " needed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new fake and loader for each case, so no fault or bound library carries over to the next.
    TFakeLibraries f;
    c.breakIt(f);
    TFFmpegLoader l;
    l.SetLibrarySystem(&f);
    EXPECT_FALSE(l.LoadLibs(EngineLibraries));
    EXPECT_EQ(l.LastError(), c.expectedError);
    // avformat (before avutil in table order) had been bound; it is unloaded with the rest of the set.
    EXPECT_FALSE(l.LibLoaded(lkAVFormat));
    EXPECT_FALSE(l.LibLoaded(lkAVCodec));
    EXPECT_FALSE(l.LibsLoaded(EngineLibraries));
    // Checked while the loader still exists, so the failed LoadLibs itself must have closed the
    // handles, not the destructor.
    EXPECT_EQ(f.OpenHandles, 0);
  }
}

TEST_F(LoaderTest, FolderCopyIsTakenByFullPathOtherwiseTheStandardSearch) {
  const std::string codec = loader.LibraryFileName(lkAVCodec);
  fake.FilesOnDisk.insert("/opt/brenlow/LibAV/" + codec);
  loader.SetLibraryPath("/opt/brenlow/LibAV");  // no trailing delimiter: one is added
  ASSERT_TRUE(loader.LoadLib(lkAVCodec));
  ASSERT_TRUE(loader.LoadLib(lkAVFormat));
  // Exactly two opens: failed attempts are recorded too, so avformat was never tried under the
  // folder path.
  ASSERT_EQ(fake.Opened.size(), 2u);
  EXPECT_EQ(fake.Opened[0], "/opt/brenlow/LibAV/" + codec);
  EXPECT_EQ(fake.Opened[1], loader.LibraryFileName(lkAVFormat)) << "not in the folder: bare name";
  loader.UnloadLib(lkAVCodec);
  EXPECT_FALSE(loader.LibLoaded(lkAVCodec));
  EXPECT_TRUE(loader.LibLoaded(lkAVFormat));
}

TEST(LoaderRealTest, TheLibrariesWeWereBuiltWithAreFoundAndComplete) {
  TFFmpegLoader loader;  // the real dynamic linker
  ASSERT_TRUE(loader.LoadLibs(PlayerLibraries + EngineLibraries)) << loader.LastError();
  EXPECT_TRUE(loader.LibsLoaded(PlayerLibraries));
  // A folder without the libraries falls back to the standard search.
  loader.SetLibraryPath(TempDir("libav"));
  // Libraries already bound are not opened again, so they must be unloaded for the new folder to
  // play a part in the search.
  loader.UnloadLibs(ProbeLibraries);
  EXPECT_TRUE(loader.LoadLibs(ProbeLibraries)) << loader.LastError();
  loader.UnloadLibs(PlayerLibraries);
}

TEST(LoaderRealTest, FloatingPointExceptionsAreMaskedOnceTheLoaderExists) {
  // Called only for its effect on the floating-point environment; fegetexcept then returns the set
  // of trapping exceptions, 0 meaning none.
  FFLoader();
  EXPECT_EQ(fegetexcept(), 0);
  // volatile keeps the compiler from working out the quotient itself, so the division really runs
  // and gives infinity.
  volatile double zero = 0.0;
  volatile double r = 1.0 / zero;  // would trap if division by zero were unmasked
  EXPECT_TRUE(std::isinf(r));
}

TEST(LoaderRealTest, CodecLockIsOneProcessWideLock) {
  EXPECT_EQ(&CodecLock(), &CodecLock());
  // The constructor blocks until it gets the mutex, which is not recursive: the test would hang if
  // an earlier call had left it locked.
  std::unique_lock<std::mutex> lock(CodecLock());
  EXPECT_TRUE(lock.owns_lock());
}
