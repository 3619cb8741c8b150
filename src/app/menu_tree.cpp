/*
 * Describes the workspace's menu bar and tool buttons as constant data: captions paired with
 * handler names held as strings. Nothing here creates a widget or calls a handler. Small builder
 * functions fill the MenuEntry fields so that the nested lists read like the menu itself. Both
 * tables are built on the first call and handed out by const reference, so callers share one copy
 * and cannot change it.
 */
#include "app/menu_tree.h"

namespace ad::app {

namespace {
// The builders fill MenuEntry by position: caption, handler, disabled, separator, checkedAtStart,
// children. The three flags are all bool, so swapping them in the struct would still compile and
// quietly change what these entries mean.
MenuEntry item(const char *caption, const char *handler) { return MenuEntry{caption, handler}; }
MenuEntry disabledItem(const char *caption) { return MenuEntry{caption, {}, true}; }
// Caption and handler stay empty; only the fourth field tells a separator from an item without a
// handler.
MenuEntry separator() { return MenuEntry{{}, {}, false, true}; }
// Sets just the starting state of the tick; the handler is named as for an ordinary item.
MenuEntry ticked(const char *caption, const char *handler) { return MenuEntry{caption, handler, false, false, true}; }
// The submenu itself has no handler, its children do. The disabled flag is set on the submenu
// alone and is not passed down, which is why 索引号 below also builds its children with disabledItem.
MenuEntry submenu(const char *caption, QVector<MenuEntry> children, bool disabled = false)
{
    MenuEntry e{caption, {}, disabled};
    e.children = std::move(children);
    return e;
}
} // namespace

const QVector<TopMenu> &workspaceMenuTree()
{
    // List order is menu order; the numbers in the handler names do not follow it. A caption does
    // not identify an entry: 制作 occurs under several submenus with N37Click, N42Click and
    // N46Click. 会计流模板管理 stands under both 数据转换 and 专项工具 with N79Click, so a change to it has to be
    // made twice.
    static const QVector<TopMenu> tree = {
        {"项目管理", "N1", {
            item("增加项目", "N88Click"), item("修改项目", "N89Click"), item("删除项目", "N90Click"),
            item("项目归档", "N69Click"), item("项目信息", "N92Click"),
            ticked("复制发送带标题", "N109Click"), ticked("取数只取当前页", "N110Click")}},
        {"数据转换", "N80", {
            item("数据源设置", "N103Click"), item("会计流处理", "bsSkinSpeedButton3Click"),
            item("会计流模板管理", "N79Click")}},
        {"财务帐表", "N5", {
            item("初始化", "N6Click"), item("算全年", "N7Click"), separator(),
            item("余额表", "N8Click"), item("现金日记帐", "N112Click"), item("银行日记帐", "N113Click"),
            item("多栏帐", "N107Click"), item("多栏账目分析", "wdlzmClick"), separator(),
            item("公式向导", "N9Click"), item("公式检查", "N10Click"), item("重分类", "N11Click"), separator(),
            item("简式报表", "N86Click")}},
        {"审计分析", "N13", {
            item("图形分析", "N14Click"), item("往来分析", "N15Click"), item("汇总分析", "N16Click"),
            item("负值分析", "N17Click"), item("金额构成分析", "N18Click"), item("科目比照分析", "N19Click")}},
        {"审计检查", "N20", {
            item("凭证查询", "N87Click"), item("分录检查", "N22Click"), item("平衡检查", "N23Click"),
            item("开户行倒帐", "N24Click"), item("科目变动", "N25Click"), item("科目余额方向检查", "N26Click"),
            separator(), item("审计方法库", "N33Click"), item("审计抽样", "N111Click")}},
        {"审计计算", "N28", {
            item("贷款利息", "N29Click"), item("固定资产", "N30Click"), item("坏帐准备", "N31Click"),
            item("存货计算", "N32Click"), item("产成品", "N34Click")}},
        {"底稿附注", "N35", {
            submenu("调整分录", {item("制作", "N37Click"), item("整理", "N38Click"), item("显示", "N39Click"),
                                 item("汇总", "N40Click")}),
            submenu("审计问题", {item("制作", "N42Click"), item("整理", "N43Click"), item("显示", "N44Click")}),
            submenu("报表附注", {item("制作", "N46Click"), item("整理", "N47Click"), item("显示", "N48Click")}),
            submenu("索引号", {disabledItem("制作"), disabledItem("刷新"), disabledItem("观看")}, true),
            item("审计报告草稿", "N68Click")}},
        {"取数公式", "N49", {
            item("单格取数", "N50Click"), item("列取数", "N51Click"), item("分组取数", "N52Click"),
            item("区域取数", "N53Click"), item("报表取数", "N54Click"),
            submenu("其他取数", {item("时间", "N56Click"), item("索引", "N57Click"), item("年度", "N58Click"),
                                 item("项目", "N59Click"), item("制度", "N60Click"), item("执行人", "N61Click"),
                                 item("月份", "N62Click")})}},
        {"底稿维护", "N63", {
            item("选取底稿", "N64Click"), item("底稿初始化", "N66Click"), item("底稿整理", "N67Click"),
            disabledItem("拖拽底稿模板"), separator(), item("模板制作", "N65Click"), separator(),
            item("底稿导入", "N70Click"), item("底稿导出", "N71Click"), separator(),
            item("批量打印", "N85Click"), item("页眉页脚", "N104Click")}},
        {"专项工具", "N72", {
            item("文本文件管理", "N73Click"), item("文本转入", "l1Click"), item("文本schema.ini", "schemaini1Click"),
            item("文本批量导入", "N105Click"), item("DBF文件批量转入", "DBF1Click"), separator(),
            item("数据库查找", "N74Click"), item("设置驱动", "N75Click"), item("批量转入", "N76Click"),
            item("口令修改", "N77Click"), item("两库比较", "N78Click"), item("会计流模板管理", "N79Click")}},
        {"当前月份", "N4", {}},
        {"窗口", "N2", {}},
        {"帮助", "N99", {
            item("使用帮助", "N102Click"), item("审计法规", "N100Click"), disabledItem("审计指南"),
            item("抽样说明", "N27Click"), item("软件版本", "N3Click")}},
    };
    return tree;
}

const QVector<ToolButtonEntry> &workspaceToolButtons()
{
    // The flags after the handler are hidden, then separatorBefore: 远程审计 is kept in the list but
    // hidden, while 取数 is visible with a separator in front. Unlike in the menu, a separator is a
    // flag of the button after it, not an entry of its own. Some buttons share a handler with a
    // menu item, as 图形分析 does with N14Click, but an equal caption is no proof of that: 余额表 is
    // N8Click in the menu and bsSkinSpeedButton11Click here.
    static const QVector<ToolButtonEntry> buttons = {
        {"向导", "bsSkinSpeedButton5Click"},
        {"新建项目", "N88Click"},
        {"数据源", "N103Click"},
        {"会计流", "bsSkinSpeedButton3Click"},
        {"科目", "bsSkinSpeedButton2Click"},
        {"余额表", "bsSkinSpeedButton11Click"},
        {"查询", "bsSkinSpeedButton1Click"},
        {"查账", "bsSkinSpeedButton4Click"},
        {"图形分析", "N14Click"},
        {"方法库", "bsSkinSpeedButton10Click"},
        {"取数", "bsSkinSpeedButton6Click", false, true},
        {"法规", "bsSkinSpeedButton7Click"},
        {"审计抽样", "bsSkinSpeedButton8Click"},
        {"远程审计", "bsSkinSpeedButton9Click", true},
    };
    return buttons;
}

} // namespace ad::app
