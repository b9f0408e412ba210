// The update's manifest from the web: whatever it says, a manifest that is read has one version, a decimal
// number, and names at least one file, each once, at a place inside the program folder away from the update's
// own places; and a download is accepted only at a place it names with the SHA-256 it gives.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "upgrade/UpdateList.h"
#include "upgrade/UpdateManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string reason;
  const std::optional<TUpdateManifest> manifest = ParseUpdateManifest(text, &reason);
  if (!manifest) {
    FUZZ_CHECK(!reason.empty(), "a text that is no manifest says why");
    return 0;
  }
  FUZZ_CHECK(std::isfinite(manifest->Version), "the version is a finite number");
  FUZZ_CHECK(!manifest->Files.empty(), "a manifest names a file");
  FUZZ_CHECK(text.find('\r') == std::string_view::npos, "a manifest has no carriage return");
  std::set<std::string> places;
  std::vector<std::string> all;
  for (const TManifestFile& file : manifest->Files) {
    const std::string& place = file.RelativePath;
    FUZZ_CHECK(!place.empty() && place.front() != '/' && place.back() != '/', "a place is relative: " + place);
    FUZZ_CHECK(place.find('\\') == std::string::npos && place.find("//") == std::string::npos,
               "a place has plain components: " + place);
    for (const char c : place)
      FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a place has no control characters: " + place);
    FUZZ_CHECK(("/" + place + "/").find("/../") == std::string::npos &&
                   ("/" + place + "/").find("/./") == std::string::npos,
               "a place has no \".\" or \"..\" component: " + place);
    FUZZ_CHECK(!IsUpdatePlace(place), "no place is the update's own: " + place);
    FUZZ_CHECK(places.insert(place).second, "each place is named once: " + place);
    FUZZ_CHECK(manifest->Find(place) == &file, "a place finds its file");
    all.push_back(place);
  }
  FUZZ_CHECK(CoversManifest(*manifest, all), "all its places cover the manifest");
  if (all.size() > 1) {
    all.pop_back();
    FUZZ_CHECK(!CoversManifest(*manifest, all), "a place left out is found");
  }
  // A download is its file only with its SHA-256: the manifest's own text is (almost surely) no file of it.
  const TManifestFile& first = manifest->Files.front();
  FUZZ_CHECK(MatchesManifest(*manifest, first.RelativePath, text) == (Sha256Of(text) == first.Hash),
             "bytes match exactly when their SHA-256 does");
  FUZZ_CHECK(!MatchesManifest(*manifest, first.RelativePath + "x/", text), "an unnamed place matches nothing");
  return 0;
}
