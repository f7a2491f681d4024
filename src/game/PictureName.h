// Which files of a subject folder are face pictures.
#pragma once

#include <string_view>

// True when the last four characters of the name, lower-cased, are ".gif", ".jpg" or ".bmp".
bool isPictureName(std::string_view name);
