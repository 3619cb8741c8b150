#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: small sound files of each
kind and the damaged inputs that once broke a reader. Run from this folder;
the output is committed, so rerun only to change it."""
import io
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def dbf(fields, records, count=None):
    """dBASE III with language driver 0x7A (GBK); fields: (name, type, width, decimals)."""
    rec_len = 1 + sum(f[2] for f in fields)
    head_len = 32 + 32 * len(fields) + 1
    n = len(records) if count is None else count
    out = struct.pack('<BBBBIHH20x', 3, 124, 1, 1, n, head_len, rec_len)
    out = out[:29] + b'\x7a' + out[30:]
    for name, typ, width, dec in fields:
        out += struct.pack('<11sc4xBB14x', name.encode(), typ.encode(), width, dec)
    out += b'\r'
    for r in records:
        out += b' ' + b''.join(v.encode('gb18030').ljust(f[2])[:f[2]] for v, f in zip(r, fields))
    return out + b'\x1a'


fields = [('KMBH', 'C', 10, 0), ('JFJE', 'N', 16, 2), ('PZRQ', 'D', 8, 0)]
rows = [('1001', '1993.63', '20230105'), ('100201', '-500.00', '20230131')]
put('dbase', 'sound.dbf', dbf(fields, rows))
# Amounts as clients write them: full-width digits, brackets, currency, a letter O.
put('dbase', 'odd_amounts.dbf', dbf(fields, [('1001', '１９９３.６３', '20230105'), ('1002', '(500.00)', '2023013'),
                                            ('1122', '¥1000.00', '00000000'), ('2202', '1O0.00', '20231232')]))
# A header counting fewer records than the file holds, and more.
put('dbase', 'count_short.dbf', dbf(fields, rows, count=1))
put('dbase', 'count_long.dbf', dbf(fields, rows, count=5))
put('dbase', 'type_nul.dbf', dbf([('KMBH', '\0', 10, 0)], [('1001',)]))

put('text', 'sound.txt', '1001,1993.63,2023-01-05\r\n"100201",-500,2023-01-31\r\n'.encode('gbk'))
put('text', 'odd_amounts.txt', '1001,１９９３.６３,2023-01-05\r\n1002,"1 000.00",2023-02-30\r\n1122,(500.00),x\r\n'.encode('gbk'))
put('text', 'open_quote.txt', '1001,"12.5,2023-01-05\r\n1002,7,2023-01-06\r\n'.encode('gbk'))

for i, sql in enumerate([
        "SELECT KMBH, SUM(JFJE) AS J INTO T1 FROM PZK WHERE PZRQ LIKE '2023*' GROUP BY KMBH",
        "UPDATE PZK INNER JOIN T1 ON PZK.KMBH = T1.KMBH SET PZK.ZY = LEFT(T1.KMBH, 4) & '-' & MID(ZY, 2, 3)",
        "SELECT TOP 5 IIF(JFJE > 0, 'J', 'D'), #2023-01-31# FROM PZK WHERE KMBH IN ('1001', '1002')",
        "SELECT " + "(" * 3000 + "1" + ")" * 3000 + " FROM PZK",
        "SELECT " + "-" * 5000 + "1 FROM PZK"]):
    put('jet', 'statement%d.sql' % i, sql.encode())

CT = '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' \
     '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' \
     '<Default Extension="xml" ContentType="application/xml"/>%s</Types>'
RELS = '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s</Relationships>'
REL = '<Relationship Id="%s" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/%s" Target="%s"/>'
MAIN = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'


def package(parts):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data in parts:
            z.writestr(name, data)
    return buf.getvalue()


def xlsx(sheet, sst=None):
    over = '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' \
           '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
    rels = REL % ('rId1', 'worksheet', 'worksheets/sheet1.xml')
    parts = [('[Content_Types].xml', CT % over),
             ('_rels/.rels', RELS % (REL % ('rId1', 'officeDocument', 'xl/workbook.xml'))),
             ('xl/workbook.xml', '<workbook xmlns="%s" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
                                 '<sheets><sheet name="数据" sheetId="1" r:id="rId1"/></sheets></workbook>' % MAIN),
             ('xl/worksheets/sheet1.xml', sheet)]
    if sst is not None:
        rels += REL % ('rId2', 'sharedStrings', 'sharedStrings.xml')
        parts.append(('xl/sharedStrings.xml', sst))
    parts.append(('xl/_rels/workbook.xml.rels', RELS % rels))
    return package(parts)


def sheet(cells):
    return '<worksheet xmlns="%s"><sheetData><row r="1">%s</row></sheetData></worksheet>' % (MAIN, cells)


put('xlsx', 'sound.xlsx', xlsx(sheet('<c r="A1" t="s"><v>0</v></c><c r="B1"><v>12.5</v></c><c r="C1"><f>SUM(B1,2)*2</f></c>'),
                               '<sst xmlns="%s"><si><t>银行存款</t></si></sst>' % MAIN))
put('xlsx', 'deep_brackets.xlsx', xlsx(sheet('<c r="A1"><f>%s1%s</f></c>' % ('(' * 10000, ')' * 10000))))
put('xlsx', 'many_minus.xlsx', xlsx(sheet('<c r="A1"><f>%s1</f></c>' % ('-' * 30000))))
put('xlsx', 'spaces.xlsx', xlsx(' ' * (64 << 20)))
put('xlsx', 'shared_strings.xlsx', xlsx(sheet('<c r="A1" t="s"><v>2999999</v></c>'),
                                        '<sst xmlns="%s">%s</sst>' % (MAIN, '<si/>' * 3000000)))
put('xlsx', 'not_a_zip.xlsx', '这不是工作簿'.encode())

W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'


def docx(body):
    over = '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
    return package([('[Content_Types].xml', CT % over),
                    ('_rels/.rels', RELS % (REL % ('rId1', 'officeDocument', 'word/document.xml'))),
                    ('word/document.xml', '<w:document xmlns:w="%s"><w:body>%s</w:body></w:document>' % (W, body))])


P = '<w:p><w:r><w:t>审计说明</w:t></w:r></w:p>'
put('docx', 'sound.docx', docx(P + '<w:tbl><w:tr><w:tc>%s</w:tc></w:tr></w:tbl>' % P))
put('docx', 'nested_tables.docx', docx('<w:tbl><w:tr><w:tc>' * 40000 + P + '</w:tc></w:tr></w:tbl>' * 40000))
put('docx', 'nested_controls.docx', docx('<w:sdt><w:sdtContent>' * 200000 + P + '</w:sdtContent></w:sdt>' * 200000))
put('docx', 'nested_links.docx', docx('<w:p>' + '<w:hyperlink>' * 200000 + '<w:r><w:t>x</w:t></w:r>' + '</w:hyperlink>' * 200000 + '</w:p>'))
put('docx', 'bad_attribute.docx', docx('<w:p w:x=></w:p>'))

# Paradox: a header too short, and one whose block size points past the end.
put('paradox', 'short.db', b'\x00\x08\x00\x08\x00\x00\x00\x00')
put('paradox', 'bad_blocks.db', struct.pack('<HHIBBHHH', 8, 2048, 1, 0, 2, 100, 1, 3) + b'\x00' * 2040)

# ---- more variety: a few dozen files per target, each a different shape.
import random
rnd = random.Random(56)

# dBASE: every field type, widths at their limits, deleted and overflowed
# records, memo fields without their .dbt, odd headers.
TYPES = [('C', 20, 0), ('N', 12, 2), ('N', 5, 0), ('F', 19, 4), ('D', 8, 0), ('L', 1, 0), ('M', 10, 0),
         ('I', 4, 0), ('C', 254, 0), ('N', 20, 18)]
SAMPLE = {'C': ['银行存款', 'ABC', '', '　全角空格', '"引号"'], 'N': ['1993.63', '-0.01', '*******', '', '1e5', ' 12 '],
          'F': ['3.1415', '-2.5E+3', '***'], 'D': ['20230105', '00000000', '2023013', '        '],
          'L': ['T', 'F', '?', 'y', ' '], 'M': ['0000000001', '         ', 'abc'], 'I': ['\x01\x00\x00\x00', '    ']}
for n in range(26):
    fields = []
    for k in range(1 + n % 6):
        t, w, d = TYPES[(n + k * 3) % len(TYPES)]
        fields.append(('F%d' % k, t, w, d))
    records = [tuple(SAMPLE[f[1]][(r + i) % len(SAMPLE[f[1]])] for i, f in enumerate(fields)) for r in range(n % 7)]
    data = bytearray(dbf(fields, records, count=None if n % 5 else len(records) + n % 3))
    if n % 4 == 1 and len(data) > 40:
        data[32 + 32 * len(fields) + 1] = ord('*')  # first record deleted
    if n % 9 == 2:
        data = data[:len(data) // 2]                 # cut short
    if n % 11 == 3:
        data[8:10] = struct.pack('<H', 0xFFFF)       # header length beyond the file
    if n % 13 == 4:
        data[29] = 0x4D                              # another code page byte
    put('dbase', 'variety%02d.dbf' % n, bytes(data))

# Text: separators, quotes, encodings, line ends, fixed width, blank lines.
LINES = ['1001,1993.63,2023-01-05', '"1002","现金, 备用",-500', '1122\t100\t2023/1/5', '2202;(500.00);x',
         '6001|１２３|2023-13-01', '', '   ', '1001,"未闭合', 'a,b,c,d,e,f,g,h,i,j,k,l,m,n', '1001' + ',' * 300]
for n in range(27):
    lines = [LINES[(n * 3 + i) % len(LINES)] for i in range(2 + n % 6)]
    end = ['\r\n', '\n', '\r'][n % 3]
    text = end.join(lines) + (end if n % 2 else '')
    enc = ['gbk', 'utf-8', 'utf-8-sig', 'gb18030'][n % 4]
    data = text.encode(enc, errors='replace')
    if n % 10 == 7:
        data += b'\xff\xfe\x00'                     # stray bytes at the end
    if n % 8 == 5:
        data = ('X' * 5000 + end).encode() + data    # one very long line
    put('text', 'variety%02d.txt' % n, data)

# Paradox: headers of every table type, record sizes, block sizes, field
# counts and types, files cut inside a block.
for n in range(27):
    rec = [1, 8, 33, 255, 2048, 0][n % 6]
    blk = [1, 2, 4, 32, 0, 255][(n // 2) % 6]
    nfields = [0, 1, 3, 12, 255][n % 5]
    head = struct.pack('<HHIBBHHH', rec, 0x0800 if n % 3 else 0x0100, n * 7, blk, n % 8, nfields, 1, n % 4)
    head += bytes(rnd.randrange(256) for _ in range(0x58 - len(head)))
    head += bytes(rnd.choice([1, 2, 3, 4, 5, 6, 9, 0x0c, 0x14, 0x16, 0x17, 0x18]) if i % 2 == 0 else rnd.randrange(1, 40)
                  for i in range(2 * min(nfields, 40)))
    body = bytes(rnd.randrange(256) for _ in range([0, 100, 2048, 3000][n % 4]))
    put('paradox', 'variety%02d.db' % n, head + body)

# Workbooks: every cell type, formulas, merged cells, odd references and
# rows, shared formulas, missing or broken parts.
CELLS = ['<c r="A1"><v>12.5</v></c>', '<c r="B1" t="b"><v>1</v></c>', '<c r="C1" t="e"><v>#DIV/0!</v></c>',
         '<c r="D1" t="inlineStr"><is><t>内联</t></is></c>', '<c r="E1" t="str"><f>"a"&amp;"b"</f><v>ab</v></c>',
         '<c r="F1"><f>SUM(A1:A9)/COUNT(A1:A9)</f></c>', '<c r="G1"><f>IF(A1&gt;1,VLOOKUP(A1,A1:B9,2,0),"")</f></c>',
         '<c r="XFD1"><v>1</v></c>', '<c r="XFE1"><v>1</v></c>', '<c r="A0"><v>1</v></c>', '<c><v>7</v></c>',
         '<c r="H1" t="s"><v>99</v></c>', '<c r="I1" t="s"><v>-1</v></c>', '<c r="J1"><v>1e999</v></c>',
         '<c r="K1"><f t="shared" si="0" ref="K1:K3">A1*2</f></c>', '<c r="L1"><f t="shared" si="0"/></c>',
         '<c r="M1"><f>MID("审计",2,1)&amp;LEFT(B1,0)</f></c>', '<c r="N1"><f>ROUND(1/3,2)+INT(-2.5)</f></c>']
for n in range(26):
    cells = ''.join(CELLS[(n * 5 + i) % len(CELLS)] for i in range(1 + n % 7))
    extra = ''
    if n % 4 == 0:
        extra = '<mergeCells count="1"><mergeCell ref="A1:C%d"/></mergeCells>' % (1 + n)
    rows = '<row r="%d">%s</row>' % ([1, 2, 1048576, 0, 5][n % 5], cells)
    ws = '<worksheet xmlns="%s"><sheetData>%s</sheetData>%s</worksheet>' % (MAIN, rows, extra)
    sst = None if n % 3 == 0 else '<sst xmlns="%s"><si><t>银行存款</t></si><si><r><t>富</t></r><r><t>文本</t></r></si></sst>' % MAIN
    data = xlsx(ws, sst)
    if n % 9 == 4:
        data = data[:len(data) * 2 // 3]              # cut inside the zip
    put('xlsx', 'variety%02d.xlsx' % n, data)

# Documents: runs, tables, fields, hyperlinks, breaks, sections, bad markup.
BODIES = ['<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve"> 标题 </w:t></w:r></w:p>',
          '<w:p><w:r><w:tab/><w:t>a</w:t><w:br/><w:t>b</w:t></w:r></w:p>',
          '<w:tbl><w:tr><w:tc><w:p/></w:tc><w:tc><w:tcPr><w:gridSpan w:val="2"/></w:tcPr><w:p><w:r><w:t>合并</w:t></w:r></w:p></w:tc></w:tr></w:tbl>',
          '<w:p><w:fldSimple w:instr="PAGE"><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p>',
          '<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText>NUMPAGES</w:instrText></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>',
          '<w:p><w:hyperlink r:id="rId9"><w:r><w:t>链接</w:t></w:r></w:hyperlink></w:p>',
          '<w:p><w:commentRangeStart w:id="0"/><w:r><w:t>批注</w:t></w:r><w:commentRangeEnd w:id="0"/></w:p>',
          '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:headerReference w:type="default" r:id="rId5"/></w:sectPr>',
          '<w:p><w:r><w:t>&amp;&lt;&gt;&#x4E2D;</w:t></w:r></w:p>', '<w:p><w:r><w:t>未闭合</w:r></w:p>',
          '<w:tbl><w:tr><w:tc><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl></w:tc></w:tr></w:tbl>',
          '<w:p><w:ins><w:r><w:t>修订</w:t></w:r></w:ins><w:del><w:r><w:delText>删</w:delText></w:r></w:del></w:p>']
for n in range(26):
    body = ''.join(BODIES[(n * 7 + i) % len(BODIES)] for i in range(1 + n % 5))
    data = docx(body.replace('<w:hyperlink r:id', '<w:hyperlink xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" r:id')
                .replace('<w:headerReference w:type="default" r:id', '<w:headerReference xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" w:type="default" r:id'))
    if n % 8 == 3:
        data = data[:len(data) // 2]
    put('docx', 'variety%02d.docx' % n, data)

# Jet statements: the dialect's constructs, and broken ones.
STATEMENTS = [
    "SELECT * FROM KMK WHERE KMBH LIKE '1[0-1]0?' ORDER BY KMBH DESC",
    "SELECT KMBH, COUNT(*) FROM PZK GROUP BY KMBH HAVING COUNT(*) > 1",
    "SELECT DISTINCT LEFT(KMBH, 4) FROM KMK",
    "SELECT RIGHT(ZY, 2), LEN(ZY), INSTR(ZY, '款') FROM PZK",
    "SELECT CSTR(JFJE), CDBL('1.5'), CINT(2.5), CLNG(-2.5), VAL('  12 3') FROM PZK",
    "SELECT NZ(JFJE, 0) + NZ(DFJE, 0) AS T FROM PZK",
    "SELECT FORMAT(PZRQ, 'yyyymm') FROM PZK",
    "SELECT * FROM PZK WHERE PZRQ BETWEEN #2023-01-01# AND #12/31/2023#",
    "SELECT * INTO T2 FROM PZK IN 'C:\\\\a.mdb'",
    "DELETE FROM T1 WHERE KMBH NOT IN (SELECT KMBH FROM KMK)",
    "INSERT INTO T1 (KMBH) SELECT KMBH FROM KMK WHERE KMBH LIKE '[!1]*'",
    "UPDATE KMK SET KMMC = KMMC + '（旧）' WHERE LEN(KMBH) = 4",
    "CREATE TABLE T3 (A TEXT(20), B CURRENCY, C DATETIME, D LONG, E MEMO, F YESNO)",
    "ALTER TABLE T3 ADD COLUMN G DOUBLE",
    "DROP TABLE T3",
    "SELECT a.KMBH FROM KMK AS a LEFT JOIN PZK AS b ON a.KMBH = b.KMBH WHERE b.KMBH IS NULL",
    "SELECT IIF(A, IIF(B, 1, 2), 3) FROM T",
    "SELECT 'unterminated FROM PZK",
    "SELECT [科目 编号], [金额] FROM [凭证 库]",
    "SELECT * FROM PZK WHERE ZY LIKE '*#*' AND ZY LIKE '*[*]*'",
    "SELECT TOP 10 PERCENT * FROM PZK",
    "SELECT SUM(JFJE) - SUM(DFJE) FROM PZK WHERE KMBH & '' = '1001'",
    "SELECT MID(ZY, 0, -1), LEFT(ZY, -2) FROM PZK",
    "SELECT * FROM ((PZK))) WHERE (",
    ";;;",
    "SELECT " + ", ".join('F%d' % i for i in range(500)) + " FROM T",
    "SELECT " + " + ".join("'x'" for _ in range(2000)) + " FROM T",
]
for i, sql in enumerate(STATEMENTS):
    put('jet', 'variety%02d.sql' % i, sql.encode('utf-8'))

# Access: Jet 3 and Jet 4 headers on whole and broken pages; the catalogue
# page shaped like a table definition with odd counts. libmdb reads them in
# the reader process; the program must only ever see a message.
def jet(version, pages, tdef=None, seed=0):
    page = 2048 if version == 0 else 4096
    r = random.Random(seed)
    head = b'\x00\x01\x00\x00' + b'Standard Jet DB\x00' + bytes([version, 0, 0, 0])
    head += bytes(r.randrange(256) for _ in range(page - len(head)))
    body = bytearray(bytes(r.randrange(256) for _ in range(page * (pages - 1))))
    if tdef is not None and pages > 2:
        at = page                                      # page 2 of the file is the catalogue
        cols, rows, idx = tdef
        body[at:at + 8] = b'\x02\x01VC\x00\x00\x00\x00'
        off = 45 if version else 25
        body[at + 16:at + 20] = struct.pack('<I', rows)
        body[at + off:at + off + 2] = struct.pack('<H', cols)
        body[at + off + 2:at + off + 6] = struct.pack('<I', idx)
    return head + bytes(body)

n = 0
for version in (0, 1):
    for pages in (3, 4, 8):
        for tdef in (None, (1, 1, 0), (12, 100, 2), (255, 0xFFFFFFFF, 0xFFFF), (0, 0, 0)):
            put('access', 'variety%02d.mdb' % n, jet(version, pages, tdef, seed=n))
            n += 1
put('access', 'not_jet.mdb', b'Standard ACE DB' + b'\x00' * 4081)
put('access', 'ace_header.mdb', b'\x00\x01\x00\x00Standard ACE DB\x00\x02' + b'\x00' * (3 * 4096 - 20))
put('access', 'half_page.mdb', jet(1, 3)[:4096 * 2 + 2048])
put('access', 'empty.mdb', b'')

# Readers that go a block at a time: a UTF-16 export with a character
# outside the BMP and one cut inside a character, and Paradox tables of
# many blocks, sound and with the chain running past a cut end.
rows = '科目,名称\r\n' + ''.join('%d,%s\r\n' % (1000 + i, '𠀀存款' if i % 3 == 0 else '现金') for i in range(40))
put('text', 'utf16.txt', b'\xff\xfe' + rows.encode('utf-16-le'))
put('text', 'utf16_cut.txt', b'\xff\xfe' + rows.encode('utf-16-le')[:-3])


def paradox(fields, records, per_block, block_kb=1):
    rec_size = sum(size for _, size, _ in fields)
    blocks = (len(records) + per_block - 1) // per_block
    head = bytearray(0x800)
    struct.pack_into('<HHBBIHHHH', head, 0, rec_size, 0x800, 2, block_kb, len(records), blocks, blocks,
                     1 if blocks else 0, blocks)
    struct.pack_into('<H', head, 0x21, len(fields))
    head[0x39] = 0x0C
    struct.pack_into('<H', head, 0x6A, 936)
    pos = 0x78
    for typ, size, _ in fields:
        head[pos:pos + 2] = bytes([typ, size])
        pos += 2
    pos += 4 + 4 * len(fields) + 261
    for _, _, name in fields:
        n = name.encode('gb18030')
        head[pos:pos + len(n)] = n
        pos += len(n) + 1
    out = bytes(head)
    for b in range(blocks):
        chunk = records[b * per_block:(b + 1) * per_block]
        block = bytearray(block_kb * 0x400)
        struct.pack_into('<HHH', block, 0, b + 2 if b + 1 < blocks else 0, b, (len(chunk) - 1) * rec_size)
        for i, r in enumerate(chunk):
            block[6 + i * rec_size:6 + (i + 1) * rec_size] = r
        out += bytes(block)
    return out


def px_long(v):
    return struct.pack('>I', (v ^ 0x80000000) & 0xFFFFFFFF)


px_fields = [(0x01, 10, 'KMBH'), (0x01, 20, '摘要'), (0x04, 4, 'PZBH')]
px_records = [('%d' % (1001 + i)).encode().ljust(10, b'\0') + ('摘要%d' % i).encode('gb18030').ljust(20, b'\0')
              + px_long(i + 1) for i in range(200)]
many = paradox(px_fields, px_records, 5)
put('paradox', 'many_blocks.db', many)
put('paradox', 'chain_past_end.db', many[:len(many) - 3 * 0x400])
