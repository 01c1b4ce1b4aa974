#include "editor/board_file.h"

#include "config/config_writer.h"

namespace editor {

config::ConfigFile OpenBoardFile(
    const std::string& path, bool edit,
    [[maybe_unused]] std::chrono::milliseconds wait) {
  using Access = config::ConfigFile::Access;
  return config::ConfigFile(path, edit ? Access::Edit : Access::Read);
}

SavePreview PreviewSave(const config::ConfigFile&, const std::string& path,
                        const config::FieldTexts& texts) {
  return {config::ReadWholeFile(path), config::BuildSaveImage(texts).bytes};
}

config::Creation CreateBoardFile(
    const std::string& path, std::string_view bytes,
    [[maybe_unused]] std::chrono::milliseconds wait) {
  return config::CreateConfigFile(path, bytes);
}

}  // namespace editor
