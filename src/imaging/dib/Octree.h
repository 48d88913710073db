#pragma once

#include "imaging/dib/PackedDib.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace imvertia {

// Octree colour quantizer: every pixel walks down the tree by the bits of
// its red, green and blue; whenever there are more leaves than the palette
// may hold, the node made last on the deepest level that has reducible nodes
// is merged into a leaf. The tree so never holds more than the limit + 1
// leaves, whatever the image size.
struct OctreeNode {
    bool isLeaf = false;
    std::uint64_t pixelCount = 0;
    std::uint64_t redSum = 0;
    std::uint64_t greenSum = 0;
    std::uint64_t blueSum = 0;
    std::array<OctreeNode*, 8> children{};
    OctreeNode* nextReducible = nullptr;
};

struct OctreeState {
    explicit OctreeState(unsigned treeDepth)
        : depth(treeDepth)
    {
    }

    unsigned depth;
    OctreeNode* root = nullptr;
    std::array<OctreeNode*, 9> reducible{}; // list heads, levels 0 to depth
    unsigned leafCount = 0;
    std::deque<OctreeNode> storage; // node memory for the tree's lifetime
    std::vector<OctreeNode*> spare; // merged nodes, reused by OctreeNewNode
};

OctreeNode* OctreeNewNode(OctreeState& tree, unsigned level);
void OctreeAddColor(OctreeState& tree, unsigned red, unsigned green, unsigned blue);
// False when no node is left to merge.
bool OctreeReduce(OctreeState& tree);
void OctreeDelete(OctreeState& tree, OctreeNode* node);
// Leaves in depth-first order (children 0 to 7), each the mean of its pixels.
void OctreeCollect(const OctreeNode* node, std::vector<gdi::PaletteEntry>& entries);

// The colours of at most `maxColours` leaves for the image; nullopt for a
// depth above 8.
std::optional<std::vector<gdi::PaletteEntry>> octreeColours(const DibView& dib, unsigned maxColours, unsigned depth);

PaletteHandle OctreePaletteFromDib(const DibView& dib, unsigned maxColours, unsigned depth);
PaletteHandle OctreePaletteFromSection(BitmapHandle section, unsigned maxColours, unsigned depth);

} // namespace imvertia
