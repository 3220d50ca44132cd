#include "config/line_source.h"

#include "platform/string_device.h"

namespace dravix {

BytesLineSource::BytesLineSource(std::string_view bytes)
    : bytes_(bytes), stream_(std::make_unique<TextStream>(std::make_unique<StringDevice>(&bytes_, 0))) {}

}  // namespace dravix
