#pragma once
// The stages of a Slow Reveal picture, made here on the server so that no
// screen ever holds more of the picture than the stage it has reached: each
// stage is the picture shrunk to a few blocks across (the screens draw it
// large with hard pixel edges), a little finer at every stage. The clear
// picture itself is never a stage; it goes out only once the reveal is over.
#include <string>
#include <vector>

namespace ploverly {

inline constexpr int REVEAL_STAGES = 8;         ///< coarse stages before the picture is clear
inline constexpr int REVEAL_FIRST_BLOCKS = 6;   ///< blocks across at the first stage
inline constexpr int REVEAL_LAST_BLOCKS = 120;  ///< at most this many across at the last coarse stage

/// The coarse stages of the picture in `data_uri` (an image data URI) as PNG
/// data URIs, coarsest first; empty when it cannot be read as a picture.
std::vector<std::string> _reveal_stages(const std::string& data_uri, int stages = REVEAL_STAGES);

/// Width and height of the picture in a data URI (0, 0 when unreadable).
std::pair<int, int> _reveal_picture_size(const std::string& data_uri);

}  // namespace ploverly
