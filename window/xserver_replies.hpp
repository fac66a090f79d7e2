#pragma once
// Reading xcb's replies: each taken as the type asked for, null where the server answered with an error.

#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>
#include <xcb/xcb.h>

// The reply as the type of its request.
template <class Reply>
const Reply* as(const void* reply) {
    return static_cast<const Reply*>(reply);
}

// A property's 32-bit values (a GetProperty reply); none where it is not
// set, or not of 32-bit values.
inline std::vector<uint32_t> cardinals_of(const void* reply) {
    std::vector<uint32_t> values;
    const auto* property = as<xcb_get_property_reply_t>(reply);
    if (!property || property->format != 32) return values;
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(property));
    values.assign(data, data + xcb_get_property_value_length(property) / 4);
    return values;
}

// A window's width, height and border width (a GetGeometry reply).
inline std::optional<cv::Vec3i> geometry_of(const void* reply) {
    const auto* geometry = as<xcb_get_geometry_reply_t>(reply);
    if (!geometry) return std::nullopt;
    return cv::Vec3i(geometry->width, geometry->height, geometry->border_width);
}
