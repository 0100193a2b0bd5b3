// Anchors libovplatform so it links while its folders are still empty.
namespace ovp {
const char* PlatformName() {
  return "ovplatform";
}
}  // namespace ovp
