/*
 * Generates synthetic SDF records from a seeded std::mt19937, and every random draw goes through
 * below(). Each call to next() rebuilds the member lists atoms and bonds: it grows a skeleton on a
 * hexagonal grid, makes some bonds double and picks elements that fit each atom's bond-order sum.
 * It then renders that one molecule as a V2000 molfile block, a Hill formula with molecular
 * weight, a SMILES string, and random NAME and DESCRIPTION items. writeFile calls next()
 * repeatedly, writes the records in large chunks to a ".part" file and renames that file when the
 * target is met.
 */
#include "tsdfgenerator.h"

#include <QFile>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Grid spacing in molfile units, and every bond comes out this long. A horizontal neighbour lies
// 1.299 across and 0.75 up or down, and 1.299² + 0.75² = 2.25 = 1.5². A vertical neighbour lies
// 2.25 − 0.75 = 1.5 away.
constexpr double cBondLength = 1.5;
// Records collect in memory until the buffer holds at least 4 MiB, then go out in one write.
// writeFile reserves 64 KiB more because the last record appended can push the buffer past this
// size.
constexpr qint64 cWriteChunk = 4 * 1024 * 1024;

// Word lists for the NAME and DESCRIPTION items; each is indexed with below(size), so every entry
// is equally likely.
const std::array cSubstituents = {"methyl", "ethyl",   "chloro",  "fluoro", "hydroxy", "amino",
                                  "nitro",  "methoxy", "cyano",   "oxo",    "phenyl",  "propyl"};
const std::array cParents = {"benzene",     "pyridine",    "pyrimidine", "furan",        "thiophene",
                             "indole",      "quinoline",   "piperidine", "morpholine",   "cyclohexane",
                             "naphthalene", "benzoic acid", "acetamide", "propanoate"};
const std::array cSolvents = {"DMSO", "methanol", "acetonitrile", "water", "chloroform"};
const std::array cSuppliers = {"in-house synthesis", "commercial screening library", "natural product extract",
                               "fragment collection", "legacy compound store"};

// One weighted element choice. Weights are relative within a table: cValence1's weights add up to
// 100, so C is chosen for 60 rolls in 100.
struct TElementChoice
{
    const char* element;
    int weight;
};

// Element choices by the valence an atom already uses, so that every atom keeps a valence that
// a cheminformatics toolkit accepts (halogens only as terminal atoms with a single bond).
const std::array<TElementChoice, 6> cValence1 = {{{"C", 60}, {"O", 15}, {"N", 10}, {"Cl", 5}, {"F", 5}, {"S", 5}}};
// cValence1, cValence2 and cValence3 serve atoms whose bond orders add up to 1, 2 and 3, and each
// lists only elements whose valenceOf is at least that sum.
const std::array<TElementChoice, 4> cValence2 = {{{"C", 75}, {"N", 10}, {"O", 10}, {"S", 5}}};
const std::array<TElementChoice, 2> cValence3 = {{{"C", 85}, {"N", 15}}};

// Gives the standard valence used to count implicit hydrogens. Only the first letter is read, plus
// the second to tell Cl from C, so F and any unlisted element get 1.
int valenceOf(const char* aElement)
{
    switch (aElement[0]) {
    case 'C': return aElement[1] == 'l' ? 1 : 4;
    case 'N': return 3;
    case 'O':
    case 'S': return 2;
    default: return 1;
    }
}

// Average atomic mass, matched the same way as valenceOf; the default case is the mass used for F,
// the one table element that no case names.
double weightOf(const char* aElement)
{
    switch (aElement[0]) {
    case 'C': return aElement[1] == 'l' ? 35.45 : 12.011;
    case 'N': return 14.007;
    case 'O': return 15.999;
    case 'S': return 32.06;
    default: return 18.998;
    }
}

// snprintf returns the length the whole text would have. When a line is cut at the 128-byte
// buffer, qMin limits the append to the 127 characters actually written.
template<typename... TValues>
void appendFormatted(QByteArray& aTarget, const char* aFormat, TValues... aValues)
{
    std::array<char, 128> line{};
    const int length = std::snprintf(line.data(), line.size(), aFormat, aValues...);
    aTarget.append(line.data(), qMin(length, int(line.size()) - 1));
}

} // namespace

// number is the running number that the next call to next() puts into the title and the ID item.
TSDFGenerator::TSDFGenerator(quint32 aSeed, TSDFRecordSize aSize, qint64 aFirstNumber)
    : random(aSeed)
    , size(aSize)
    , number(aFirstNumber)
{
}

QByteArray TSDFGenerator::idOf(qint64 aNumber)
{
    QByteArray id;
    // Seven digits with leading zeros; a number with more digits is printed in full, not cut.
    appendFormatted(id, "MVB-%07lld", static_cast<long long>(aNumber));
    return id;
}

// std::uniform_int_distribution differs between standard libraries; a plain modulo of the
// engine's output keeps the files identical everywhere.
quint32 TSDFGenerator::below(quint32 aBound)
{
    // aBound must be at least 1; the result lies in 0 to aBound − 1, so below(3) yields 0, 1 or 2.
    return static_cast<quint32>(random() % aBound);
}

// The three skeleton steps must run in this order. assignBondOrders reads the degrees set by
// growSkeleton, and assignElements reads the bond-order sums that both steps leave.
TGeneratedRecord TSDFGenerator::next()
{
    const bool full = size == TSDFRecordSize::Full;
    // Full draws 20 + 0..20 = 20 to 40 atoms, Lean 3 + 0..5 = 3 to 8.
    growSkeleton(full ? 20 + int(below(21)) : 3 + int(below(6)));
    assignBondOrders();
    assignElements();

    TGeneratedRecord record;
    record.title = "Compound " + QByteArray::number(number);
    double molecularWeight = 0;
    const QByteArray sumFormula = formula(&molecularWeight);
    QByteArray weightText;
    appendFormatted(weightText, "%.2f", molecularWeight);
    // Items of a braced list are evaluated left to right, so name() always draws its random
    // numbers before description().
    record.tags = {{"ID", idOf(number)},
                   {"NAME", name()},
                   {"FORMULA", sumFormula},
                   {"MW", weightText},
                   {"SMILES", smiles()},
                   {"DESCRIPTION", description()}};
    // Advanced only after the title and ID have used it, so the first record carries aFirstNumber.
    ++number;

    record.bytes.reserve(full ? 4096 : 1024);
    // The title is the first of the molfile's three header lines. Each data item then adds a
    // header line, its value and a blank line, and $$$$ closes the record.
    record.bytes += record.title + '\n' + molfileBlock();
    for (const auto& [itemName, value] : record.tags)
        record.bytes += ">  <" + itemName + ">\n" + value + "\n\n";
    record.bytes += "$$$$\n";
    return record;
}

// Grows the molecule atom by atom on a hexagonal grid, stored as a "brick wall": (x, y) touches
// (x - 1, y), (x + 1, y) and, when x + y is even, (x, y + 1), else (x, y - 1). Every grid point
// has three neighbours at 120 degrees, so the drawing has real bond angles and rings close where
// a new atom also bonds to an occupied neighbour.
void TSDFGenerator::growSkeleton(int aAtomCount)
{
    // Every molecule starts as one atom at grid point (0, 0); the previous record's atoms and
    // bonds are dropped here.
    atoms = {TAtom{}};
    bonds.clear();
    const auto occupant = [this](int aX, int aY) {
        for (int i = 0; i < atoms.size(); ++i)
            if (atoms[i].gridX == aX && atoms[i].gridY == aY)
                return i;
        return -1;
    };
    // The parity test also holds for negative coordinates: (−1 + 0) % 2 is −1, not 0, so (−1, 0)
    // is odd and its third neighbour is (−1, −1).
    const auto neighbours = [](int aX, int aY) {
        return std::array<std::pair<int, int>, 3>{
            {{aX - 1, aY}, {aX + 1, aY}, {aX, (aX + aY) % 2 == 0 ? aY + 1 : aY - 1}}};
    };
    // A draw that lands on an occupied point adds nothing and the loop draws again, so the number
    // of draws per molecule varies.
    while (atoms.size() < aAtomCount) {
        // Growing from the newest atom half of the time gives chains as well as ring systems.
        const int parent = below(2) == 0 ? int(atoms.size()) - 1 : int(below(quint32(atoms.size())));
        const auto [x, y] = neighbours(atoms[parent].gridX, atoms[parent].gridY)[below(3)];
        if (occupant(x, y) >= 0)
            continue;
        const int added = int(atoms.size());
        atoms.append(TAtom{x, y});
        // Neighbourhood is symmetric, so the parent is always among these three points and always
        // gets a bond, with no draw made for it. Any other occupied neighbour is bonded only when
        // below(2) gives 1, which closes a ring.
        for (const auto& [nx, ny] : neighbours(x, y)) {
            const int other = occupant(nx, ny);
            if (other < 0 || (other != parent && below(2) == 0))
                continue;
            bonds.append(TBond{other, added});
            ++atoms[other].degree;
            ++atoms[added].degree;
        }
    }
    // All bonds are still single here, so each atom's bond-order sum equals its degree.
    for (TAtom& atom : atoms)
        atom.bondOrderSum = atom.degree;
}

void TSDFGenerator::assignBondOrders()
{
    // below(3) is drawn only when both atoms still have only single bonds. A grid atom has at most
    // three neighbours, so one double bond lifts its sum to 4 at most.
    for (TBond& bond : bonds) {
        TAtom& first = atoms[bond.first];
        TAtom& second = atoms[bond.second];
        // At most one double bond per atom keeps every carbon at valence 4 or less.
        if (first.bondOrderSum != first.degree || second.bondOrderSum != second.degree || below(3) != 0)
            continue;
        bond.order = 2;
        ++first.bondOrderSum;
        ++second.bondOrderSum;
    }
}

void TSDFGenerator::assignElements()
{
    // Weighted pick: the roll lies in 0 to total − 1, and weights are subtracted until the roll
    // falls inside one. In cValence2, a roll of 80 passes C (75), leaves 5 and picks N (10).
    const auto pick = [this](const auto& aChoices) {
        int total = 0;
        for (const TElementChoice& choice : aChoices)
            total += choice.weight;
        int roll = int(below(quint32(total)));
        for (const TElementChoice& choice : aChoices) {
            if (roll < choice.weight)
                return choice.element;
            roll -= choice.weight;
        }
        return "C";
    };
    // A sum of 4, a carbon with three bonds of which one is double, falls to the default and stays
    // carbon.
    for (TAtom& atom : atoms) {
        switch (atom.bondOrderSum) {
        case 1: atom.element = pick(cValence1); break;
        case 2: atom.element = pick(cValence2); break;
        case 3: atom.element = pick(cValence3); break;
        default: atom.element = "C"; break;
        }
    }
}

QByteArray TSDFGenerator::molfileBlock() const
{
    const double columnStep = cBondLength * std::sqrt(3.0) / 2;
    QByteArray block = "  MolvaneB01012612002D\n\n";
    appendFormatted(block, "%3d%3d  0  0  0  0  0  0  0  0999 V2000\n", int(atoms.size()), int(bonds.size()));
    for (const TAtom& atom : atoms) {
        const double x = atom.gridX * columnStep;
        // Points with even x + y are raised by half a bond, so each vertical neighbour lies
        // exactly one bond length away.
        const double y = atom.gridY * 1.5 * cBondLength + ((atom.gridX + atom.gridY) % 2 == 0 ? 0.5 * cBondLength : 0);
        appendFormatted(block, "%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0  0  0\n", x, y, 0.0,
                        atom.element);
    }
    for (const TBond& bond : bonds)
        appendFormatted(block, "%3d%3d%3d  0  0  0  0\n", bond.first + 1, bond.second + 1, bond.order);
    block += "M  END\n";
    return block;
}

// Hill order: C, H, then the other elements alphabetically.
QByteArray TSDFGenerator::formula(double* aMolecularWeight) const
{
    // counts[i] belongs to order[i]. Index 1 (H) collects only implicit hydrogens, because
    // assignElements never picks H.
    const std::array order = {"C", "H", "Cl", "F", "N", "O", "S"};
    std::array<int, order.size()> counts{};
    double weight = 0;
    for (const TAtom& atom : atoms) {
        // Implicit hydrogens fill the valence left after the bond orders, never below zero: a
        // carbon with one double and one single bond gets 4 − 3 = 1.
        const int hydrogens = qMax(0, valenceOf(atom.element) - atom.bondOrderSum);
        counts[1] += hydrogens;
        weight += weightOf(atom.element) + hydrogens * 1.008;
        for (size_t i = 0; i < order.size(); ++i)
            if (qstrcmp(order[i], atom.element) == 0)
                ++counts[i];
    }
    *aMolecularWeight = weight;
    QByteArray text;
    for (size_t i = 0; i < order.size(); ++i) {
        if (counts[i] == 0)
            continue;
        text += order[i];
        // A count of 1 is written without a digit, so one C, four H and one O give CH4O.
        if (counts[i] > 1)
            text += QByteArray::number(counts[i]);
    }
    return text;
}

// A depth-first SMILES string: branches in parentheses, ring closures as numbers.
QByteArray TSDFGenerator::smiles() const
{
    QList<QList<int>> bondsOf(atoms.size());
    for (int i = 0; i < bonds.size(); ++i) {
        bondsOf[bonds[i].first].append(i);
        bondsOf[bonds[i].second].append(i);
    }
    // A depth-first search from atom 0 records, for each atom, the bond it was reached through.
    // growSkeleton bonds every new atom to its parent, so all atoms are reached and these bonds
    // form a spanning tree.
    QList<int> treeBondOf(atoms.size(), -2); // -2: not reached, -1: the root
    const std::function<void(int)> spanTree = [&](int aAtom) {
        for (int bond : bondsOf[aAtom]) {
            const int other = bonds[bond].first == aAtom ? bonds[bond].second : bonds[bond].first;
            if (treeBondOf[other] != -2)
                continue;
            treeBondOf[other] = bond;
            spanTree(other);
        }
    };
    treeBondOf[0] = -1;
    spanTree(0);

    QList<int> ringLabelOf(bonds.size(), 0);
    int nextLabel = 1;
    QByteArray text;
    // Writes an atom, then its ring-closure digits, then its tree children, since SMILES puts ring
    // digits right after the atom. A non-tree bond gets a label on its first end, with = if
    // double, and the other end repeats the label. Labels are never reused, so 10 and above take
    // the %nn form.
    const std::function<void(int)> write = [&](int aAtom) {
        text += atoms[aAtom].element;
        QList<int> children;
        for (int bond : bondsOf[aAtom]) {
            const int other = bonds[bond].first == aAtom ? bonds[bond].second : bonds[bond].first;
            if (treeBondOf[other] == bond) {
                children.append(bond);
                continue;
            }
            // The bond to the parent was written before this atom.
            if (treeBondOf[aAtom] == bond)
                continue;
            if (ringLabelOf[bond] == 0) {
                ringLabelOf[bond] = nextLabel++;
                if (bonds[bond].order == 2)
                    text += '=';
            }
            const int label = ringLabelOf[bond];
            text += label < 10 ? QByteArray::number(label) : "%" + QByteArray::number(label);
        }
        // Every child but the last is a parenthesized branch; the last one continues the chain.
        for (int i = 0; i < children.size(); ++i) {
            const TBond& bond = bonds[children[i]];
            const bool branch = i + 1 < children.size();
            text += branch ? "(" : "";
            text += bond.order == 2 ? "=" : "";
            write(bond.first == aAtom ? bond.second : bond.first);
            text += branch ? ")" : "";
        }
    };
    write(0);
    return text;
}

QByteArray TSDFGenerator::name()
{
    QByteArray text;
    // One to three substituents, each with a position from 1 to 8, and positions may repeat.
    // Positions 2 and 5 give 2-methyl-5-chloro, and the parent is appended directly:
    // 2-methyl-5-chloropyridine.
    const int substituents = 1 + int(below(3));
    for (int i = 0; i < substituents; ++i) {
        text += (i > 0 ? "-" : "") + QByteArray::number(1 + below(8)) + "-";
        text += cSubstituents[below(cSubstituents.size())];
    }
    return text + cParents[below(cParents.size())];
}

QByteArray TSDFGenerator::description()
{
    const bool full = size == TSDFRecordSize::Full;
    // Full gives 2 to 4 lines, Lean 1 or 2. Lines are joined by newlines with none after the last,
    // and appendFormatted cuts each at 127 characters.
    const int lines = full ? 2 + int(below(3)) : 1 + int(below(2));
    QByteArray text;
    for (int i = 0; i < lines; ++i) {
        if (i > 0)
            text += '\n';
        switch (below(4)) {
        case 0:
            appendFormatted(text, "Batch %u from %s, purity %u.%u %% by HPLC.", 100 + below(900),
                            cSuppliers[below(cSuppliers.size())], 90 + below(10), below(10));
            break;
        case 1:
            appendFormatted(text, "Soluble in %s at %u mM; stored at %d C under argon.",
                            cSolvents[below(cSolvents.size())], 1 + below(100), -20 - 10 * int(below(6)));
            break;
        case 2:
            appendFormatted(text, "IC50 %u.%u uM in assay AS-%04u, measured %u times.", below(100), below(10),
                            below(10000), 1 + below(6));
            break;
        default:
            appendFormatted(text, "Plate P%05u well %c%02u, registered by chemist %u.", below(100000),
                            'A' + char(below(16)), 1 + below(24), 1 + below(400));
            break;
        }
    }
    return text;
}

bool TSDFGenerator::writeFile(const QString& aPath, const TSDFGeneratorTarget& aTarget, qint64* aRecordCount,
                              QString* aError)
{
    // With neither limit set, the loop below would never stop.
    if (aTarget.bytes <= 0 && aTarget.records <= 0) {
        *aError = QStringLiteral("No size or record count given");
        return false;
    }
    QFile file(aPath + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *aError = file.errorString();
        return false;
    }
    qint64 written = 0;
    qint64 records = 0;
    QByteArray chunk;
    chunk.reserve(cWriteChunk + 64 * 1024);
    // The byte limit counts buffered bytes as already written. Writing stops after the record that
    // crosses the limit, so the file overshoots by less than one record.
    const auto reached = [&] {
        return (aTarget.bytes > 0 && written + chunk.size() >= aTarget.bytes)
            || (aTarget.records > 0 && records >= aTarget.records);
    };
    while (!reached()) {
        chunk += next().bytes;
        ++records;
        // A chunk is written once it reaches cWriteChunk or the target is met, so the last,
        // smaller chunk is flushed. After that flush, written alone still meets the target and the
        // loop ends.
        if (chunk.size() < cWriteChunk && !reached())
            continue;
        if (file.write(chunk) != chunk.size()) {
            *aError = file.errorString();
            return false;
        }
        written += chunk.size();
        chunk.clear();
    }
    file.close();
    // QFile::rename does not overwrite an existing file, so any older file at aPath is removed
    // first.
    QFile::remove(aPath);
    if (!file.rename(aPath)) {
        *aError = file.errorString();
        return false;
    }
    *aRecordCount = records;
    return true;
}
