#pragma once

// Finds red pupils in a piece of a picture and pulls their red down, for the red-eye filter. Made on the
// stack for one correction and run on the worker that corrects, on the filter's own patch, so it holds no
// lock and shares nothing.
//
// A pixel is red when its red byte is above twice its green and above 40. The red pixels are grouped into
// 8-connected regions over their bounding box; the pair of regions that look like two pupils is repaired
// with a soft edge, and without such a pair every reddish pixel is pulled down. Only the red byte of a
// pixel is ever written.

#include <QImage>
#include <QList>
#include <QPoint>
#include <QQueue>

#include <vector>

class CRedEyeDetector
{
public:
    // What run found and did.
    static constexpr int c_nNoPicture = -1;
    static constexpr int c_nNoRed = 0;
    static constexpr int c_nFallback = 1;
    static constexpr int c_nEyes = 2;

    CRedEyeDetector() = default;
    CRedEyeDetector(const CRedEyeDetector&) = delete;
    CRedEyeDetector& operator=(const CRedEyeDetector&) = delete;

    // Detects and repairs red eyes in the whole picture in place (a 32-bit picture, blue first in memory):
    // c_nNoPicture for a null picture or another depth, c_nNoRed when no pixel is red, c_nFallback when no
    // pair was found and every reddish pixel was pulled down, c_nEyes when a pair was repaired.
    int run(QImage* pImage);

    // ---- What the last run found, for tests ----
    QPoint redMin() const { return m_ptMin; }
    QPoint redMax() const { return m_ptMax; }
    int regionCount() const { return m_nRegions; }
    // Pixel counts, largest first (the sorted order).
    QList<int> regionSizes() const;
    int eye1() const { return m_nEye1; }
    int eye2() const { return m_nEye2; }

    static bool isRed(int r, int g) { return r > 2 * g && r > 40; }

private:
    void reset();
    // Collects the red pixels' box and fills the label map over it; false without a red pixel.
    bool findRed();
    // The flood fill: regions labelled from 2 up, recorded in the order found.
    void label();
    void visit(int x, int y, int nLabel);
    void visitNeighbours(const QPoint& p, int nLabel);
    void recordRegion(int nLabel);
    void sortRegions();
    void chooseEyes();
    void repairEyes();
    void pullDownAll();

    QImage* m_pImage = nullptr;
    QImage* m_pTarget = nullptr;
    QPoint m_ptMin{-1, -1};
    QPoint m_ptMax{-1, -1};
    int m_nMapWidth = 0;
    int m_nMapHeight = 0;
    int m_nCount = 0;
    QPoint m_ptCompMin;
    QPoint m_ptCompMax;
    std::vector<int> m_pMap;
    QQueue<QPoint> m_queue;
    QList<int> m_listLabels;
    QList<int> m_listSizes;
    QList<double> m_listAspects;
    int m_nRegions = 0;
    std::vector<int> m_pLabels;
    std::vector<int> m_pSizes;
    std::vector<double> m_pAspects;
    int m_nEye1 = -1;
    int m_nEye2 = -1;
};
