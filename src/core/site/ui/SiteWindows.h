#pragma once

namespace core {

class WindowRegistry;

// Registers the exam-site, session and operator windows by their names.
void registerSiteWindows(WindowRegistry& windows);

} // namespace core
