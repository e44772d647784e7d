// The program's build constants: the identity every application object starts with and the bridge
// assigns again.
#pragma once

namespace AppIdentity {
inline constexpr const char *kType = "Data Extractor";
inline constexpr const char *kShortName = "TVK";
inline constexpr const char *kVersion = "2.2.0.0";
inline constexpr const char *kMinVersion = "2.00.0033";
inline constexpr const char *kAlias = "tvk";
inline constexpr const char *kUserGuideFileName = "TVKGuide.pdf";
inline constexpr const char *kFinishedFile = "finished.tmp";
inline constexpr const char *kFrameworkVersion = "1.0.0.2";
} // namespace AppIdentity
