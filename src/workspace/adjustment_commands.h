#pragma once

namespace ad::app {

class Tmhwinf1;

// 底稿附注 > 调整分录 > 整理 (N38Click), 显示 (N39Click), 汇总 (N40Click) and
// 财务帐表 > 重分类 (N11Click).
void installAdjustmentCommands(Tmhwinf1 &bar);

// 整理 of the adjusting entries as the paper import runs it after its
// papers came in.
void gatherAdjustingEntries();

} // namespace ad::app
