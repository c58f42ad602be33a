/*
 * Works in stages that each need the one before: findRed builds a map of red pixels over their
 * bounding box, label splits it into numbered regions, sortRegions orders them by size, and
 * chooseEyes looks for two that match. The outcome decides the repair: repairEyes blends the
 * chosen pair, and pullDownAll treats the whole picture when there is none. The map is finished
 * before the first pixel is written, so the repair cannot disturb the detection, although both use
 * the same image.
 */
#include "ImageCorrection/CRedEyeDetector.h"

#include <QtGlobal>

#include <algorithm>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "32-bit pixels are read as blue, green, red, alpha bytes");

namespace
{
constexpr int c_nBlue = 0;
constexpr int c_nGreen = 1;
constexpr int c_nRed = 2;

// The eight neighbours in the order they are visited, as (column, row) offsets.
constexpr int c_aNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

// The pupils' pull-down: the red byte towards a mix led by green.
inline double grey(const uchar* p)
{
    // The weights add up to 0.95, so the result stays below 243 and fits a byte. Red 200, green
    // 60, blue 50 give 10 + 36 + 15 = 61.
    return 0.05 * p[c_nRed] + 0.6 * p[c_nGreen] + 0.3 * p[c_nBlue];
}
} // namespace

void CRedEyeDetector::reset()
{
    m_pMap.clear();
    m_pLabels.clear();
    m_pSizes.clear();
    m_pAspects.clear();
    m_queue.clear();
    m_listLabels.clear();
    m_listSizes.clear();
    m_listAspects.clear();
    m_ptMin = m_ptMax = QPoint(-1, -1);
    m_nMapWidth = m_nMapHeight = 0;
    m_nCount = 0;
    m_nRegions = 0;
    m_nEye1 = m_nEye2 = -1;
}

int CRedEyeDetector::run(QImage* pImage)
{
    // Clearing first lets one detector run again, and leaves the getters with empty results when
    // the picture is refused.
    reset();
    if (!pImage || pImage->isNull() || pImage->depth() != 32)
        return c_nNoPicture;
    m_pImage = pImage;
    m_pTarget = pImage;
    if (!findRed())
        return c_nNoRed;
    label();
    sortRegions();
    chooseEyes();
    if (m_nEye1 >= 0 && m_nEye2 >= 0)
    {
        repairEyes();
        return c_nEyes;
    }
    pullDownAll();
    return c_nFallback;
}

QList<int> CRedEyeDetector::regionSizes() const
{
    return QList<int>(m_pSizes.begin(), m_pSizes.end());
}

bool CRedEyeDetector::findRed()
{
    const QImage& image = *m_pImage;
    const int w = image.width(), h = image.height();
    bool bFound = false;
    int nMinX = 0, nMinY = 0, nMaxX = 0, nMaxY = 0;
    for (int y = 0; y < h; ++y)
    {
        const uchar* p = image.constScanLine(y);
        for (int x = 0; x < w; ++x, p += 4)
        {
            if (!isRed(p[c_nRed], p[c_nGreen]))
                continue;
            if (!bFound)
            {
                bFound = true;
                nMinX = nMaxX = x;
                nMinY = nMaxY = y;
                continue;
            }
            nMinX = std::min(nMinX, x);
            nMaxX = std::max(nMaxX, x);
            // Rows are scanned downwards, so the latest red pixel has the largest y and the first
            // one already fixed nMinY; only x needs min and max.
            nMaxY = y;
        }
    }
    if (!bFound)
        return false;
    m_ptMin = QPoint(nMinX, nMinY);
    m_ptMax = QPoint(nMaxX, nMaxY);
    // Both ends are inclusive: red pixels from (10, 20) to (14, 22) give a map of 5 x 3.
    m_nMapWidth = nMaxX - nMinX + 1;
    m_nMapHeight = nMaxY - nMinY + 1;
    // In the map, 0 means not red and 1 means red but not yet labelled; label replaces each 1 with
    // a region number.
    m_pMap.assign(size_t(m_nMapWidth) * size_t(m_nMapHeight), 0);
    for (int y = 0; y < m_nMapHeight; ++y)
    {
        const uchar* p = image.constScanLine(y + nMinY) + size_t(nMinX) * 4;
        int* pRow = m_pMap.data() + size_t(y) * size_t(m_nMapWidth);
        for (int x = 0; x < m_nMapWidth; ++x, p += 4)
            pRow[x] = isRed(p[c_nRed], p[c_nGreen]) ? 1 : 0;
    }
    return true;
}

void CRedEyeDetector::visit(int x, int y, int nLabel)
{
    if (x < 0 || y < 0 || x >= m_nMapWidth || y >= m_nMapHeight)
        return;
    int& entry = m_pMap[size_t(y) * size_t(m_nMapWidth) + size_t(x)];
    // Skips cells that are not red as well as labelled ones. Writing the label when the cell is
    // queued, not when it is taken out, keeps a cell from being queued and counted twice.
    if (entry != 1)
        return;
    entry = nLabel;
    m_queue.enqueue(QPoint(x, y));
    ++m_nCount;
    m_ptCompMin.setX(std::min(m_ptCompMin.x(), x));
    m_ptCompMin.setY(std::min(m_ptCompMin.y(), y));
    m_ptCompMax.setX(std::max(m_ptCompMax.x(), x));
    m_ptCompMax.setY(std::max(m_ptCompMax.y(), y));
}

void CRedEyeDetector::visitNeighbours(const QPoint& p, int nLabel)
{
    for (const auto& d : c_aNeighbours)
        visit(p.x() + d[0], p.y() + d[1], nLabel);
}

// m_nCount and the component box describe just the current region, so this must run before label
// resets them for the next seed. The + 1 makes the box inclusive and the divisor at least 1:
// columns 4 to 9 and rows 2 to 5 give 6 / 4 = 1.5.
void CRedEyeDetector::recordRegion(int nLabel)
{
    m_listLabels.append(nLabel);
    m_listSizes.append(m_nCount);
    m_listAspects.append(double(m_ptCompMax.x() - m_ptCompMin.x() + 1) / double(m_ptCompMax.y() - m_ptCompMin.y() + 1));
}

void CRedEyeDetector::label()
{
    // Labels start at 2 because 0 and 1 already have a meaning in the map.
    int nNext = 2;
    // Seeds column by column; the queue is drained before each position, so a region is whole before the
    // next seed records it.
    for (int x = 0; x < m_nMapWidth; ++x)
        for (int y = 0; y < m_nMapHeight; ++y)
        {
            while (!m_queue.isEmpty())
            {
                const QPoint head = m_queue.dequeue();
                visitNeighbours(head, m_pMap[size_t(head.y()) * size_t(m_nMapWidth) + size_t(head.x())]);
            }
            int& entry = m_pMap[size_t(y) * size_t(m_nMapWidth) + size_t(x)];
            if (entry != 1)
                continue;
            if (nNext > 2)
                recordRegion(nNext - 1);
            // The seed is counted here and its neighbours are visited directly, so it never enters
            // the queue itself.
            m_nCount = 1;
            m_ptCompMin = m_ptCompMax = QPoint(x, y);
            entry = nNext;
            visitNeighbours(QPoint(x, y), nNext);
            ++nNext;
        }
    // The last region has no later seed to record it. The queue is empty by now: a seed in the
    // very last cell finds all other red cells labelled already.
    if (nNext > 2)
        recordRegion(nNext - 1);
    m_nRegions = int(m_listLabels.size());
}

void CRedEyeDetector::sortRegions()
{
    m_pLabels.assign(m_listLabels.begin(), m_listLabels.end());
    m_pSizes.assign(m_listSizes.begin(), m_listSizes.end());
    m_pAspects.assign(m_listAspects.begin(), m_listAspects.end());
    // A bubble sort that swaps only on a strictly larger later count: equal counts keep the order found.
    const int n = m_nRegions;
    for (int i = 0; i + 1 < n; ++i)
    {
        bool bSwapped = false;
        for (int j = 0; j + 1 < n - i; ++j)
            if (m_pSizes[size_t(j) + 1] > m_pSizes[size_t(j)])
            {
                // The three arrays are swapped together, so that one index keeps meaning one
                // region. Counts 5, 30, 30 become 30, 30, 5 in the first pass, and the second pass
                // swaps nothing and ends the sort.
                std::swap(m_pSizes[size_t(j)], m_pSizes[size_t(j) + 1]);
                std::swap(m_pLabels[size_t(j)], m_pLabels[size_t(j) + 1]);
                std::swap(m_pAspects[size_t(j)], m_pAspects[size_t(j) + 1]);
                bSwapped = true;
            }
        if (!bSwapped)
            break;
    }
}

void CRedEyeDetector::chooseEyes()
{
    m_nEye1 = m_nEye2 = -1;
    const int n = m_nRegions;
    // Exactly two regions are taken as the pair without any test of shape or size ratio; each just
    // needs more than one pixel.
    if (n == 2 && m_pSizes[0] > 1 && m_pSizes[1] > 1)
    {
        m_nEye1 = m_pLabels[0];
        m_nEye2 = m_pLabels[1];
        return;
    }
    // The last neighbouring pair (k = n - 2) is not examined.
    for (int k = 0; k < n - 2; ++k)
    {
        const size_t a = size_t(k), b = size_t(k) + 1;
        // The sizes descend, so no later pair can do better; this also keeps the divisor below
        // from being zero.
        if (m_pSizes[b] <= 1)
            break;
        const auto round = [](double fAspect) { return fAspect > 0.75 && fAspect < 2; };
        const int nLarger = std::max(m_pSizes[a], m_pSizes[b]);
        const int nSmaller = std::min(m_pSizes[a], m_pSizes[b]);
        // With suitable shapes, sizes 90, 40, 30, 4 refuse the first pair (90 / 40 = 2.25) and
        // accept the second (40 / 30 = 1.33).
        if (round(m_pAspects[a]) && round(m_pAspects[b]) && double(nLarger) / double(nSmaller) < 1.5 && nLarger > 20)
        {
            m_nEye1 = m_pLabels[a];
            m_nEye2 = m_pLabels[b];
            return;
        }
    }
}

void CRedEyeDetector::repairEyes()
{
    // The eye mask with a margin of 3 around the map, so that every 5 x 5 window of the box grown by one
    // pixel lies inside it; the windows' sums come from running sums, row by row and then column by column.
    constexpr int c_nPad = 3;
    const int nMaskW = m_nMapWidth + 2 * c_nPad, nMaskH = m_nMapHeight + 2 * c_nPad;
    std::vector<int> eye(size_t(nMaskW) * size_t(nMaskH), 0);
    for (int y = 0; y < m_nMapHeight; ++y)
    {
        const int* pRow = m_pMap.data() + size_t(y) * size_t(m_nMapWidth);
        int* pEye = eye.data() + size_t(y + c_nPad) * size_t(nMaskW) + c_nPad;
        for (int x = 0; x < m_nMapWidth; ++x)
            pEye[x] = (pRow[x] == m_nEye1 || pRow[x] == m_nEye2) ? 1 : 0;
    }
    // Horizontal sums of five, centred, for the columns 2 .. nMaskW - 3.
    std::vector<int> rows(eye.size(), 0);
    for (int y = 0; y < nMaskH; ++y)
    {
        const int* pEye = eye.data() + size_t(y) * size_t(nMaskW);
        int* pSum = rows.data() + size_t(y) * size_t(nMaskW);
        int s = pEye[0] + pEye[1] + pEye[2] + pEye[3] + pEye[4];
        pSum[2] = s;
        for (int x = 3; x + 2 < nMaskW; ++x)
        {
            // The window slides by one: the column entering on the right is added and the one
            // leaving on the left is subtracted. The mask is at least 7 wide, so the first five
            // columns exist.
            s += pEye[x + 2] - pEye[x - 3];
            pSum[x] = s;
        }
    }

    QImage& target = *m_pTarget;
    // The box grows by one pixel for the soft edge but is held inside the picture.
    const int nLeft = std::max(m_ptMin.x() - 1, 0), nTop = std::max(m_ptMin.y() - 1, 0);
    const int nRight = std::min(m_ptMax.x() + 1, target.width() - 1);
    const int nBottom = std::min(m_ptMax.y() + 1, target.height() - 1);
    for (int y = nTop; y <= nBottom; ++y)
    {
        uchar* p = target.scanLine(y) + size_t(nLeft) * 4;
        // Converts picture to mask coordinates. One pixel outside the box gives 2, so the window's
        // furthest row, two above, is still row 0.
        const int my = y - m_ptMin.y() + c_nPad;
        for (int x = nLeft; x <= nRight; ++x, p += 4)
        {
            const int mx = x - m_ptMin.x() + c_nPad;
            double w = 0;
            if (eye[size_t(my) * size_t(nMaskW) + size_t(mx)])
                w = 1.0;
            else
            {
                int nCount = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    nCount += rows[size_t(my + dy) * size_t(nMaskW) + size_t(mx)];
                // The weight is the chosen pixels' share of the 5 x 5 window. Right beside a long
                // straight edge, two of five columns are covered: 10 / 25 = 0.4.
                w = nCount / 25.0;
            }
            if (w > 0)
            {
                const int r = p[c_nRed];
                // With w = 0.4, red 200 and a grey of 61, this gives 24.4 + 120 + 0.5, cut to 144.
                // At w = 1 the old red counts only through grey.
                p[c_nRed] = uchar(int(w * grey(p) + (1 - w) * r + 0.5));
            }
        }
    }
}

void CRedEyeDetector::pullDownAll()
{
    QImage& target = *m_pTarget;
    const int w = target.width(), h = target.height();
    for (int y = 0; y < h; ++y)
    {
        uchar* p = target.scanLine(y);
        // This test has no lower limit of 40 as isRed has, so dark pixels are changed too: red 30,
        // green 10, blue 10 give 10.5, cut to 10.
        for (int x = 0; x < w; ++x, p += 4)
            if (p[c_nRed] > 2 * p[c_nGreen])
                p[c_nRed] = uchar(int(grey(p)));
    }
}
