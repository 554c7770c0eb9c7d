/*
 * Draws the matrix two rows at a time, asking darkAt about the upper and lower module of each
 * character; darkAt answers light for everything outside the matrix.
 */
#include "cli/TerminalQr.hpp"

namespace Cli {
namespace {

constexpr int quietZone = 4;

bool darkAt(const Platform::QrMatrix& modules, int row, int column)
{
    const int size = static_cast<int>(modules.size());
    row -= quietZone;
    column -= quietZone;
    return row >= 0 && column >= 0 && row < size && column < size && modules[row][column];
}

} // namespace

std::string terminalQr(const Platform::QrMatrix& modules, bool colour)
{
    static constexpr const char* glyphs[] = {" ", "\u2584", "\u2580", "\u2588"}; // by (top << 1) | bottom
    const int side = static_cast<int>(modules.size()) + 2 * quietZone;
    std::string text;
    for (int row = 0; row < side; row += 2) {
        if (colour) text += "\x1b[30;47m";
        for (int column = 0; column < side; ++column) {
            const int top = darkAt(modules, row, column) ? 1 : 0;
            // With 21 modules the side is 29, so the last pass asks for row 29, beyond the margin,
            // and gets light.
            const int bottom = darkAt(modules, row + 1, column) ? 1 : 0;
            // Dark above light gives index 2, the upper half block.
            text += glyphs[(top << 1) | bottom];
        }
        if (colour) text += "\x1b[0m";
        text += '\n';
    }
    return text;
}

} // namespace Cli
