#pragma once
// The built-in presets: named option texts for the H.264 encoder, one option per line.
#include <string>
#include <vector>

struct TOptionsPreset {
  const char* Name;
  const char* Text;
};

const std::vector<TOptionsPreset>& BuiltInPresets();
// The built-in preset of that name (any case), or nullptr.
const TOptionsPreset* FindBuiltInPreset(const std::string& name);
