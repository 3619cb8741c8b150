#include "import/template_tables.h"

namespace ad::import {

QVector<db::TableDecl> conversionTemplateTables()
{
    using db::declareTable;
    return {
        declareTable("SJSOUR", {"XKBH:i", "XKMC:t", "XKZC:t", "XZBH:i", "XZMC:t", "XZZC:t", "XZCD:i", "XZLE:t",
                                "XZLZ:t", "XZLX:i", "XZSY:t", "XZBS:t"}),
        declareTable("SJZDCL", {"MBMC:t", "XKZC:t", "XZZC:t", "KKMC:t", "KZMC:t", "CLLX:t", "CLNR:t", "KZCD:i",
                                "KZLX:t"}),
        // text-import definitions: the specifications of a template and the file patterns of each
        declareTable("zwbinputk2", {"mbmc:t", "bh:i", "drgg:t"}),
        declareTable("zwbinputk1", {"mbmc:t", "drgg:t", "bh:i", "wbname:t"}),
        // file-naming rules of the file pre-processing
        declareTable("filename", {"文件命名规则:t", "更改为:t", "MBMC:t"}),
        // the replacement pairs of the template library, shared by all templates
        declareTable("rtab", {"lb:t", "xh:i", "oldv:t", "newv:t"}),
        // template rows that only the library's copy, exchange and delete move
        declareTable("ZSQL", {"MBMC:t", "XH:i", "SQLSEN:t"}),
        declareTable("bbmbk3", {"mbmc:t", "bh:i", "bbmc:t"}),
    };
}

} // namespace ad::import
