/*
 * Builds a palette by octree colour quantisation. OctreeState holds node storage, a list of spare
 * nodes for reuse, one list of reducible interior nodes per level and the leaf count.
 * OctreeAddColor moves each pixel down one level per bit of red, green and blue until it reaches a
 * leaf. Whenever the leaf count goes over the limit, OctreeReduce merges the children of a node
 * from the deepest non-empty level into that node. OctreeCollect then turns each leaf's sums into
 * one averaged colour.
 */
#include "imaging/dib/Octree.h"

#include "imaging/gdi/PixelRows.h"

namespace imvertia {

OctreeNode* OctreeNewNode(OctreeState& tree, unsigned level)
{
    OctreeNode* node;
    // Spare nodes from earlier reductions are reset and reused before new storage is taken.
    if (!tree.spare.empty()) {
        node = tree.spare.back();
        tree.spare.pop_back();
        *node = OctreeNode{};
    } else {
        node = &tree.storage.emplace_back();
    }
    // Nodes at the tree's depth are leaves and are counted. Interior nodes are pushed onto the
    // head of their level's reducible list.
    if (level == tree.depth) {
        node->isLeaf = true;
        ++tree.leafCount;
    } else {
        node->nextReducible = tree.reducible[level];
        tree.reducible[level] = node;
    }
    return node;
}

void OctreeAddColor(OctreeState& tree, unsigned red, unsigned green, unsigned blue)
{
    OctreeNode** link = &tree.root;
    for (unsigned level = 0;; ++level) {
        if (!*link)
            *link = OctreeNewNode(tree, level);
        OctreeNode* node = *link;
        if (node->isLeaf) {
            ++node->pixelCount;
            node->redSum += red;
            node->greenSum += green;
            node->blueSum += blue;
            return;
        }
        const unsigned shift = 7 - level;
        // Bit (7 − level) of each channel picks the child, with red as the high bit; at level 0,
        // the colour (200, 100, 50) goes to child 4.
        const unsigned index = (((red >> shift) & 1) << 2) | (((green >> shift) & 1) << 1) | ((blue >> shift) & 1);
        link = &node->children[index];
    }
}

bool OctreeReduce(OctreeState& tree)
{
    if (tree.depth == 0)
        return false;
    unsigned level = tree.depth - 1;
    // Searches from the deepest interior level upward; level 0 is used only when no deeper node is
    // left.
    while (level > 0 && !tree.reducible[level])
        --level;
    OctreeNode* node = tree.reducible[level];
    if (!node)
        return false;
    // The node leaves its list and becomes a leaf, so it is never reduced again.
    tree.reducible[level] = node->nextReducible;

    unsigned merged = 0;
    for (OctreeNode*& child : node->children) {
        if (!child)
            continue;
        node->pixelCount += child->pixelCount;
        node->redSum += child->redSum;
        node->greenSum += child->greenSum;
        node->blueSum += child->blueSum;
        OctreeDelete(tree, child);
        child = nullptr;
        ++merged;
    }
    node->isLeaf = true;
    // Merging k children turns k leaves into one, so the count falls by k − 1; merging 3 leaves
    // the count 2 lower.
    tree.leafCount = tree.leafCount + 1 - merged;
    return true;
}

void OctreeDelete(OctreeState& tree, OctreeNode* node)
{
    if (!node)
        return;
    // Child nodes go to the spare list too; none is cleared until it is reused.
    for (OctreeNode* child : node->children)
        OctreeDelete(tree, child);
    tree.spare.push_back(node);
}

void OctreeCollect(const OctreeNode* node, std::vector<gdi::PaletteEntry>& entries)
{
    if (!node)
        return;
    if (node->isLeaf) {
        // A leaf with no pixels is divided by 1, not 0; two pixels with a red sum of 300 give red
        // 150.
        const std::uint64_t count = node->pixelCount ? node->pixelCount : 1;
        entries.push_back({std::uint8_t(node->redSum / count), std::uint8_t(node->greenSum / count),
                           std::uint8_t(node->blueSum / count), 0});
        return;
    }
    for (const OctreeNode* child : node->children)
        OctreeCollect(child, entries);
}

std::optional<std::vector<gdi::PaletteEntry>> octreeColours(const DibView& dib, unsigned maxColours, unsigned depth)
{
    // A channel has 8 bits, so a depth of at most 8 uses bits 7 down to 0.
    if (depth > 8)
        return std::nullopt;
    OctreeState tree(depth);
    std::vector<std::uint32_t> pixels(std::size_t(dib.width()));
    for (int y = 0; y < dib.height(); ++y) {
        gdi::expandRow(dib, y, pixels.data());
        for (std::uint32_t colour : pixels) {
            OctreeAddColor(tree, gdi::redOf(colour), gdi::greenOf(colour), gdi::blueOf(colour));
            // The tree is reduced after each pixel, so the count is over the limit for at most one
            // pixel at a time, unless nothing is left to reduce.
            while (tree.leafCount > maxColours && OctreeReduce(tree)) {
            }
        }
    }
    // When reduction cannot bring the count within the limit, no colours are returned.
    if (tree.leafCount > maxColours)
        return std::nullopt;
    std::vector<gdi::PaletteEntry> entries;
    entries.reserve(tree.leafCount);
    // Leaves are collected depth first, in child-index order.
    OctreeCollect(tree.root, entries);
    return entries;
}

PaletteHandle OctreePaletteFromDib(const DibView& dib, unsigned maxColours, unsigned depth)
{
    auto colours = octreeColours(dib, maxColours, depth);
    return colours ? gdi::createPalette(std::move(*colours)) : 0;
}

PaletteHandle OctreePaletteFromSection(BitmapHandle section, unsigned maxColours, unsigned depth)
{
    const gdi::Bitmap* bitmap = gdi::findBitmap(section);
    return bitmap ? OctreePaletteFromDib(bitmap->view(), maxColours, depth) : 0;
}

} // namespace imvertia
