"""The toneless pinyin of every GB 2312 hanzi, made the one way that all tables share.

    import gb2312_pinyin
    table = gb2312_pinyin.build()    # {code: syllable} for the 6763 hanzi codes
    gb2312_pinyin.SYLLABLES          # the 401 syllables in list order

Level 1 (0xB0A1..0xD7F9) is ordered by reading: it is cut into one run per syllable of the
list, in list order, each run non-empty but for cen, dia, jv and nou. The cut is the one that
agrees best with the characters' readings: a code costs nothing in the run of its first
kMandarin reading, a little in the run of another of its readings, much in any other run.
The shared override file fixes runs and single codes the readings cannot decide.
Level 2 (0xD8A1..0xF7FE) takes each character's first kMandarin reading unless the override
file names it.
"""

import os
import re

import glibc_iconv
import unihan

HERE = os.path.dirname(os.path.abspath(__file__))
SHARED_OVERRIDES = os.path.join(HERE, "pinyin-shared-overrides.txt")

SYLLABLES = tuple("""
a ai an ang ao ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo
bu ca cai can cang cao ce cen ceng cha chai chan chang chao che chen cheng chi chong chou
chu chuai chuan chuang chui chun chuo ci cong cou cu cuan cui cun cuo da dai dan dang dao
de deng di dia dian diao die ding diu dong dou du duan dui dun duo e en er fa
fan fang fei fen feng fo fou fu ga gai gan gang gao ge gei gen geng gong gou gu
gua guai guan guang gui gun guo ha hai han hang hao he hei hen heng hong hou hu hua
huai huan huang hui hun huo ji jia jian jiang jiao jie jin jing jiong jiu ju juan jue jun
jv ka kai kan kang kao ke ken keng kong kou ku kua kuai kuan kuang kui kun kuo la
lai lan lang lao le lei leng li lia lian liang liao lie lin ling liu long lou lu lv
luan lue lun luo ma mai man mang mao me mei men meng mi mian miao mie min ming miu
mo mou mu na nai nan nang nao ne nei nen neng ni nian niang niao nie nin ning niu
nong nou nu nv nuan nue nuo o ou pa pai pan pang pao pei pen peng pi pian piao
pie pin ping po pou pu qi qia qian qiang qiao qie qin qing qiong qiu qu quan que qun
ran rang rao re ren reng ri rong rou ru ruan rui run ruo sa sai san sang sao se
sen seng sha shai shan shang shao she shen sheng shi shou shu shua shuai shuan shuang shui shun shuo
si song sou su suan sui sun suo ta tai tan tang tao te teng ti tian tiao tie ting
tong tou tu tuan tui tun tuo wa wai wan wang wei wen weng wo wu xi xia xian xiang
xiao xie xin xing xiong xiu xu xuan xue xun ya yan yang yao ye yi yin ying yo yong
you yu yuan yue yun za zai zan zang zao ze zei zen zeng zha zhai zhan zhang zhao zhe
zhen zheng zhi zhong zhou zhu zhua zhuai zhuan zhuang zhui zhun zhuo zi zong zou zu zuan zui zun
zuo
""".split())
assert len(SYLLABLES) == 401 and len(set(SYLLABLES)) == 401

# Syllables that no level-1 hanzi carries.
NO_LEVEL1_RUN = ("cen", "dia", "jv", "nou")
RUN_SYLLABLES = tuple(s for s in SYLLABLES if s not in NO_LEVEL1_RUN)

LEVEL1_LAST = 0xD7F9

# Costs of the level-1 fit.
COST_FIRST = 0     # the first kMandarin reading
COST_OTHER = 1     # another reading of the character
COST_NONE = 4      # a reading the data does not give


class OverrideError(Exception):
    pass


def level1_codes():
    return [c for c in _rows(0xB0, 0xD7) if c <= LEVEL1_LAST]


def level2_codes():
    return list(_rows(0xD8, 0xF7))


def _rows(first_lead, last_lead):
    for lead in range(first_lead, last_lead + 1):
        for trail in range(0xA1, 0xFF):
            yield lead << 8 | trail


def parse_overrides(path=SHARED_OVERRIDES):
    """(entries, runs): entries {code: (hanzi, syllable, reason)}, runs [(syllable, first,
    last or None)]. Raises OverrideError on a malformed or contradictory line."""
    entries, runs = {}, []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text, _, reason = line.partition("#")
            words = text.split()
            if not words:
                continue
            where = f"{path}:{number}"
            if words[0] == "run" and len(words) in (3, 4):
                syllable = words[1]
                first = int(words[2], 16)
                last = int(words[3], 16) if len(words) == 4 else None
                if syllable not in RUN_SYLLABLES:
                    raise OverrideError(f"{where}: {syllable} has no level-1 run")
                runs.append((syllable, first, last))
            elif len(words) == 3 and re.fullmatch(r"[0-9A-Fa-f]{4}", words[0]):
                code = int(words[0], 16)
                if words[2] not in SYLLABLES:
                    raise OverrideError(f"{where}: {words[2]} is not a syllable of the list")
                if code in entries and entries[code][1] != words[2]:
                    raise OverrideError(f"{where}: {words[0]} given twice")
                entries[code] = (words[1], words[2], reason.strip())
            else:
                raise OverrideError(f"{where}: cannot read '{line.rstrip()}'")
    return entries, runs


def fit_level1(cands, first, fixed, starts, ends, run_count=len(RUN_SYLLABLES)):
    """The run index of each code: non-decreasing, starting at 0, stepping by at most one,
    ending at the last run. cands[i] a set of run indexes, first[i] an index or None;
    fixed {i: run}, starts {i: run} (code i opens that run), ends {i: run} (closes it)."""
    n, m = len(cands), run_count
    inf = float("inf")

    def cost(i, k):
        if i in fixed and fixed[i] != k:
            return inf
        if (i in starts and starts[i] != k) or (i in ends and ends[i] != k):
            return inf
        if first[i] == k:
            return COST_FIRST
        return COST_OTHER if k in cands[i] else COST_NONE

    # best[i][k]: least cost of codes 0..i with code i in run k; step[i][k]: code i opens k.
    best = [[inf] * m for _ in range(n)]
    step = [[False] * m for _ in range(n)]
    best[0][0] = cost(0, 0)
    for i in range(1, n):
        prev, row, srow = best[i - 1], best[i], step[i]
        for k in range(min(i + 1, m)):
            c = cost(i, k)
            if c == inf:
                continue
            stay = prev[k]
            if i in starts:
                stay = inf
            move = prev[k - 1] if k else inf
            if (i - 1) in ends:
                stay = inf
            # On a tie the code joins its predecessor's run, so the cut is always the same.
            if stay <= move:
                row[k] = stay + c
            else:
                row[k] = move + c
                srow[k] = True
    if best[n - 1][m - 1] == inf:
        raise OverrideError("no level-1 cut fits the fixed runs and entries")
    runs, k = [0] * n, m - 1
    for i in range(n - 1, -1, -1):
        runs[i] = k
        if step[i][k]:
            k -= 1
    assert k == 0
    return runs


def build(readings=None, overrides=SHARED_OVERRIDES, encoding="GB2312"):
    """{code: syllable} for every GB 2312 hanzi; readings from unihan.load_readings()."""
    if readings is None:
        readings = unihan.load_readings()
    entries, runs = parse_overrides(overrides)
    result = {}
    with glibc_iconv.Converter(encoding) as conv:
        def char_of(code):
            text = conv.decode(bytes((code >> 8, code & 0xFF)))
            if text is None or len(text) != 1:
                raise OverrideError(f"{code:04X} is not one GB 2312 character")
            return text

        for code, (hanzi, _, _) in entries.items():
            if char_of(code) != hanzi:
                raise OverrideError(f"{code:04X} is {char_of(code)}, not {hanzi}")

        l1 = level1_codes()
        index = {c: i for i, c in enumerate(l1)}
        run_of = {s: k for k, s in enumerate(RUN_SYLLABLES)}
        cands, first = [], []
        for code in l1:
            fields = readings.get(ord(char_of(code)))
            cands.append({run_of[s] for s in unihan.candidates(fields) if s in run_of})
            f = unihan.first_mandarin(fields)
            first.append(run_of.get(f))
        fixed, starts, ends = {}, {}, {}
        for code, (_, syllable, _) in entries.items():
            if code in index:
                if syllable not in run_of:
                    raise OverrideError(f"{code:04X}: {syllable} has no level-1 run")
                fixed[index[code]] = run_of[syllable]
        for syllable, first_code, last_code in runs:
            for code in (first_code, last_code):
                if code is not None and code not in index:
                    raise OverrideError(f"run {syllable}: {code:04X} is not in level 1")
            starts[index[first_code]] = run_of[syllable]
            if last_code is not None:
                ends[index[last_code]] = run_of[syllable]
                for i in range(index[first_code], index[last_code] + 1):
                    fixed[i] = run_of[syllable]
        for code, k in zip(l1, fit_level1(cands, first, fixed, starts, ends)):
            result[code] = RUN_SYLLABLES[k]

        for code in level2_codes():
            if code in entries:
                result[code] = entries[code][1]
                continue
            syllable = unihan.first_mandarin(readings.get(ord(char_of(code))))
            if syllable not in SYLLABLES:
                raise OverrideError(
                    f"{code:04X} {char_of(code)}: reading {syllable} is not a syllable of "
                    f"the list; give it in {os.path.basename(overrides)}")
            result[code] = syllable
    return result


def unlisted_level1(table, readings=None, overrides=SHARED_OVERRIDES, encoding="GB2312"):
    """Level-1 codes whose syllable is none of the character's readings and that the
    override file does not name: the fit chose them, so the file should say why."""
    if readings is None:
        readings = unihan.load_readings()
    entries, _ = parse_overrides(overrides)
    out = []
    with glibc_iconv.Converter(encoding) as conv:
        for code in level1_codes():
            ch = conv.decode(bytes((code >> 8, code & 0xFF)))
            if code not in entries and table[code] not in unihan.candidates(readings.get(ord(ch))):
                out.append((code, ch, table[code], unihan.candidates(readings.get(ord(ch)))))
    return out
