// Holds the library's place until its first sources land.
namespace orvane {
void renderLibraryPlaceholder() {}
}  // namespace orvane
