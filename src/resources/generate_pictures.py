#!/usr/bin/python3
"""Draws the program's stock interface pictures, the tray icon frames, the colour-picker cursor and the
slide show's transition masks into this folder, and writes the .qrc files that compile them in.

Run it from anywhere with Debian's python3-pil:  /usr/bin/python3 src/resources/generate_pictures.py
The output is committed; rerun only when a picture changes. Sizes are the ones the painting code expects:
frame pieces must keep their edge thickness, since the views lay out their margins from the picture sizes.
"""

import math
import random
import os

from PIL import Image, ImageDraw, ImageFilter

HERE = os.path.dirname(os.path.abspath(__file__))

BLUE = (0, 150, 230, 255)
DARK = (70, 74, 78, 255)
GREY = (150, 150, 150, 255)
LIGHT = (210, 210, 210, 255)
WHITE = (255, 255, 255, 255)
GOLD = (255, 190, 20, 255)
GREEN = (60, 170, 90, 255)
RED = (215, 60, 50, 255)
ORANGE = (255, 139, 1, 255)
CLEAR = (0, 0, 0, 0)

written = {}  # qrc name -> list of resource paths


def save(qrc, rel, img):
    path = os.path.join(HERE, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if rel.endswith(".jpg"):
        img.save(path, "JPEG", quality=90)
    else:
        img.save(path, "PNG", optimize=True)
    written.setdefault(qrc, []).append(rel)


def canvas(w, h, fill=CLEAR):
    return Image.new("RGBA", (w, h), fill)


# --- small drawing helpers -------------------------------------------------------------------------------

def star(w, h, fill, outline):
    img = canvas(w, h)
    d = ImageDraw.Draw(img)
    cx, cy = (w - 1) / 2.0, (h - 1) / 2.0 + 0.5
    r_out, r_in = min(w, h) / 2.0 - 0.5, min(w, h) / 5.0
    pts = []
    for i in range(10):
        r = r_out if i % 2 == 0 else r_in
        a = -math.pi / 2 + i * math.pi / 5
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    d.polygon(pts, fill=fill, outline=outline)
    return img


def heart_mark(w, h, fill, outline):
    # Two lobes and a point, drawn four times larger and reduced so that the edge is smooth at 16 px.
    k = 4
    img = canvas(w * k, h * k)
    d = ImageDraw.Draw(img)
    W, H = w * k, h * k
    r = W * 0.27
    lobes = [(W * 0.30, H * 0.36), (W * 0.70, H * 0.36)]
    tip = (W * 0.5, H * 0.92)
    for fill_colour, grow in ((outline, 0), (fill, -k)):
        rr = r + grow
        for cx, cy in lobes:
            d.ellipse((cx - rr, cy - rr, cx + rr, cy + rr), fill=fill_colour)
        d.polygon([(lobes[0][0] - rr * 0.96, lobes[0][1] + rr * 0.28), (lobes[1][0] + rr * 0.96, lobes[1][1] + rr * 0.28),
                   (tip[0], tip[1] + grow * 1.4)], fill=fill_colour)
    return img.resize((w, h), Image.LANCZOS)


def circle_mark(w, fill, ring, check):
    img = canvas(w, w)
    d = ImageDraw.Draw(img)
    d.ellipse((0, 0, w - 1, w - 1), fill=fill, outline=ring)
    if check:
        d.line([(w * 0.28, w * 0.52), (w * 0.45, w * 0.7), (w * 0.74, w * 0.32)], fill=WHITE, width=2)
    return img


def glyph_plus(w, color, ring=None):
    img = canvas(w, w)
    d = ImageDraw.Draw(img)
    if ring:
        d.ellipse((0, 0, w - 1, w - 1), fill=ring)
    m = w // 2
    d.line([(3, m), (w - 4, m)], fill=color, width=max(1, w // 8))
    d.line([(m, 3), (m, w - 4)], fill=color, width=max(1, w // 8))
    return img


def glyph_minus(w, color, box):
    img = canvas(w, w)
    d = ImageDraw.Draw(img)
    d.rectangle((0, 0, w - 1, w - 1), fill=WHITE, outline=box)
    m = w // 2
    d.line([(2, m), (w - 3, m)], fill=color)
    return img


def box_plus(w, color, box):
    img = glyph_minus(w, color, box)
    d = ImageDraw.Draw(img)
    m = w // 2
    d.line([(m, 2), (m, w - 3)], fill=color)
    return img


def triangle(w, h, direction, color):
    img = canvas(w, h)
    d = ImageDraw.Draw(img)
    if direction == "right":
        pts = [(0, 0), (w - 1, (h - 1) / 2.0), (0, h - 1)]
    elif direction == "left":
        pts = [(w - 1, 0), (0, (h - 1) / 2.0), (w - 1, h - 1)]
    else:  # down
        pts = [(0, 0), (w - 1, 0), ((w - 1) / 2.0, h - 1)]
    d.polygon(pts, fill=color)
    return img


def folder(w, h, body, tab):
    img = canvas(w, h)
    d = ImageDraw.Draw(img)
    d.rectangle((1, 2, w // 2, 4), fill=tab)
    d.rectangle((1, 4, w - 2, h - 3), fill=body, outline=tab)
    return img


def framed_icon(w, h, color, draw):
    img = canvas(w, h)
    d = ImageDraw.Draw(img)
    draw(d, w, h, color)
    return img


def soft_frame_piece(kind, piece, w, h, color, spread):
    """One of the eight pieces of a frame drawn around a rectangle: a soft band that is strongest at the
    edge of the framed picture and fades outwards. 'kind' only changes the colour and softness."""
    img = canvas(w, h)
    px = img.load()
    for y in range(h):
        for x in range(w):
            # distance outwards from the framed rectangle, in pixels
            if piece == "Top":
                dist = h - 1 - y
            elif piece == "Bottom":
                dist = y
            elif piece == "Left":
                dist = w - 1 - x
            elif piece == "Right":
                dist = x
            else:
                dx = (w - 1 - x) if "Left" in piece else x
                dy = (h - 1 - y) if "Top" in piece else y
                dist = math.hypot(dx, dy)
            t = max(0.0, 1.0 - dist / float(spread))
            a = int(color[3] * t * t)
            px[x, y] = (color[0], color[1], color[2], a)
    return img


PIECES = ["Top", "Bottom", "Left", "Right", "TopLeft", "TopRight", "BottomLeft", "BottomRight"]


def frame_set(qrc, folder_name, prefix, color, left, top, right, bottom, corner, edge_len):
    sizes = {
        "Top": (edge_len, top),
        "Bottom": (edge_len, bottom),
        "Left": (left, edge_len),
        "Right": (right, edge_len),
        "TopLeft": (corner, corner),
        "TopRight": (corner, corner),
        "BottomLeft": (corner, corner),
        "BottomRight": (corner, corner),
    }
    spread = max(left, top, right, bottom)
    for piece in PIECES:
        w, h = sizes[piece]
        save(qrc, "%s/%s%s.png" % (folder_name, prefix, piece), soft_frame_piece(prefix, piece, w, h, color, spread))


# --- the interface pictures ------------------------------------------------------------------------------

def interface_pictures():
    q = "pictures"
    # Favourite heart of the thumbnails and of the favourites row
    save(q, "Tumbs/thumbFavorChecked.png", heart_mark(16, 16, RED, (160, 30, 30, 255)))
    save(q, "Tumbs/thumbFavorUnChecked.png", heart_mark(16, 16, (255, 255, 255, 60), GREY))
    save(q, "Tumbs/thumbFavorHovered.png", heart_mark(16, 16, (245, 160, 150, 255), (160, 30, 30, 255)))
    # Tag edit (15 x 15) and tag add (17 x 17) icons
    def pencil(d, w, h, c):
        d.line([(2, h - 3), (w - 3, 2)], fill=c, width=3)
        d.polygon([(1, h - 1), (1, h - 4), (4, h - 1)], fill=DARK)
    save(q, "Tumbs/addtag1.png", framed_icon(15, 15, BLUE, pencil))
    save(q, "Tumbs/addtag0.png", glyph_plus(17, WHITE, BLUE))
    # Thumbnail background, placeholder and the frame around a thumbnail
    bg = canvas(128, 128, (245, 245, 245, 255))
    ImageDraw.Draw(bg).rectangle((0, 0, 127, 127), outline=LIGHT)
    save(q, "Tumbs/thumb_bg.png", bg)
    dummy = canvas(128, 96, (225, 225, 225, 255))
    d = ImageDraw.Draw(dummy)
    d.polygon([(24, 76), (52, 40), (72, 62), (84, 50), (104, 76)], fill=(185, 185, 185, 255))
    d.ellipse((84, 20, 98, 34), fill=(200, 200, 200, 255))
    save(q, "Tumbs/tumbdummy.png", dummy)
    save(q, "Tumbs/thumbBackground.png", canvas(16, 16, (255, 255, 255, 255)))
    frame_set(q, "Tumbs", "thumb", (0, 0, 0, 110), 4, 4, 5, 6, 8, 8)

    # Selection marks of the alternative thumbnails
    save(q, "InternalImages/alt_selected.png", circle_mark(18, BLUE, (0, 110, 180, 255), True))
    save(q, "InternalImages/alt_selected_hover.png", circle_mark(18, (40, 180, 255, 255), (0, 110, 180, 255), True))
    save(q, "InternalImages/alt_noselected.png", circle_mark(18, (255, 255, 255, 150), GREY, False))
    save(q, "InternalImages/alt_noselected_hover.png", circle_mark(18, (255, 255, 255, 230), BLUE, False))

    # Viewer: picture shadow (corners 16, left 8, right 9, top 8, bottom 10)
    frame_set(q, "viewer", "shadow", (0, 0, 0, 150), 8, 8, 9, 10, 16, 16)
    # Navigator shadow (edges 10, corners 12)
    frame_set(q, "viewer", "navigatorShadow", (0, 0, 0, 140), 10, 10, 10, 10, 12, 12)
    # Navigator close button, 13 x 13: a white cross on a dark disc
    close = canvas(13, 13)
    d = ImageDraw.Draw(close)
    d.ellipse((0, 0, 12, 12), fill=(40, 40, 40, 220), outline=(200, 200, 200, 255))
    d.line([(4, 4), (8, 8)], fill=WHITE, width=2)
    d.line([(4, 8), (8, 4)], fill=WHITE, width=2)
    save(q, "viewer/navigatorCloseBtn.png", close)
    # Film strip glow (left 6, top 6, right 6, bottom 7, corners 9), shadow (5 each, corners 9), selection
    frame_set(q, "viewer", "filmStripGlow", (120, 200, 255, 230), 6, 6, 6, 7, 9, 9)
    frame_set(q, "viewer", "filmStripShadow", (0, 0, 0, 170), 5, 5, 5, 5, 9, 9)
    frame_set(q, "viewer", "filmStripSelected", (0, 150, 230, 255), 6, 6, 6, 7, 9, 9)
    # Film strip end lines, 7 x 41 each
    for side in ("Left", "Right"):
        img = canvas(7, 41)
        d = ImageDraw.Draw(img)
        for i, x in enumerate((1, 3, 5)):
            d.line([(x, 2 + i * 3), (x, 38 - i * 3)], fill=(200, 200, 200, 200 - i * 50))
        if side == "Right":
            img = img.transpose(Image.FLIP_LEFT_RIGHT)
        save(q, "viewer/filmstripLines%s.png" % side, img)

    # Thumbnail list
    def collect(d, w, h, c):
        d.rounded_rectangle((1, 4, w - 2, h - 2), radius=3, fill=c)
        d.rectangle((4, 1, w - 5, 4), fill=(0, 110, 180, 255))
        d.line([(w // 2, 8), (w // 2, h - 6)], fill=WHITE, width=2)
        d.line([(6, (h + 2) // 2), (w - 7, (h + 2) // 2)], fill=WHITE, width=2)
    save(q, "listItems/buttonMakeCollection_collect.png", framed_icon(24, 24, BLUE, collect))

    # Trees
    save(q, "paneTrees/icnCollapseClosed.png", triangle(5, 9, "right", DARK))
    save(q, "paneTrees/icnCollapseOpened.png", triangle(9, 5, "down", DARK))
    save(q, "paneTrees/icnFolder.png", folder(16, 16, (255, 214, 110, 255), (215, 160, 40, 255)))
    save(q, "paneTrees/col_open.png", folder(16, 16, (120, 200, 255, 255), (0, 110, 180, 255)))
    save(q, "paneTrees/col_closed.png", folder(16, 16, (200, 200, 200, 255), GREY))
    save(q, "paneTrees/icnPlus.png", box_plus(9, DARK, GREY))
    save(q, "paneTrees/icnMinus.png", glyph_minus(9, DARK, GREY))
    save(q, "paneTrees/icnArrow.png", triangle(4, 7, "right", GREY))
    logo = canvas(64, 16)
    d = ImageDraw.Draw(logo)
    d.rounded_rectangle((0, 0, 63, 15), radius=4, fill=(0, 0, 0, 40))
    d.ellipse((4, 3, 13, 12), fill=BLUE)
    d.rectangle((18, 6, 58, 9), fill=(255, 255, 255, 160))
    save(q, "paneTrees/tv_logo_stub.png", logo)

    # Context menu icons, 16 x 16
    def icon(name, draw, color=BLUE):
        save(q, "contextmenu/%s.png" % name, framed_icon(16, 16, color, draw))

    def tag(d, w, h, c):
        d.polygon([(1, 7), (7, 1), (14, 1), (14, 8), (8, 14)], fill=c)
        d.ellipse((10, 3, 12, 5), fill=WHITE)

    def add_badge(d):
        d.rectangle((9, 9, 15, 15), fill=GREEN)
        d.line([(12, 10), (12, 14)], fill=WHITE)
        d.line([(10, 12), (14, 12)], fill=WHITE)

    def tag_add(d, w, h, c):
        tag(d, w, h, c)
        add_badge(d)

    def album(d, w, h, c):
        d.rectangle((2, 1, 13, 14), fill=c, outline=(0, 90, 150, 255))
        d.rectangle((4, 3, 11, 9), fill=WHITE)

    def album_add(d, w, h, c):
        album(d, w, h, c)
        add_badge(d)

    def turn(clockwise):
        def draw(d, w, h, c):
            d.arc((2, 2, 13, 13), 200 if clockwise else -20, 500 if clockwise else 320, fill=c, width=2)
            if clockwise:
                d.polygon([(10, 0), (15, 4), (9, 6)], fill=c)
            else:
                d.polygon([(5, 0), (0, 4), (6, 6)], fill=c)
        return draw

    def edit(d, w, h, c):
        d.line([(3, 12), (12, 3)], fill=c, width=3)
        d.polygon([(1, 14), (2, 11), (4, 13)], fill=DARK)

    def explorer(d, w, h, c):
        d.rectangle((1, 4, 14, 13), fill=(255, 214, 110, 255), outline=(215, 160, 40, 255))
        d.rectangle((1, 2, 6, 4), fill=(215, 160, 40, 255))

    def letter_disc(color):
        def draw(d, w, h, c):
            d.ellipse((1, 1, 14, 14), fill=color)
            d.ellipse((5, 5, 10, 10), fill=WHITE)
        return draw

    def heart(d, w, h, c):
        d.ellipse((1, 2, 8, 9), fill=RED)
        d.ellipse((7, 2, 14, 9), fill=RED)
        d.polygon([(1, 7), (14, 7), (8, 14)], fill=RED)

    def undo(d, w, h, c):
        d.arc((3, 3, 14, 14), 180, 450, fill=c, width=2)
        d.polygon([(0, 8), (6, 8), (3, 4)], fill=c)

    def upload(d, w, h, c):
        d.polygon([(8, 1), (14, 8), (10, 8), (10, 14), (6, 14), (6, 8), (2, 8)], fill=c)

    def import_photos(d, w, h, c):
        # a photo (sky and a hill) with the green "add" badge
        d.rectangle((0, 2, 12, 12), fill=WHITE, outline=c)
        d.rectangle((2, 4, 10, 10), fill=(150, 205, 240, 255))
        d.polygon([(2, 10), (5, 6), (8, 10)], fill=GREEN)
        add_badge(d)

    icon("context_add_tag", tag_add)
    icon("context_import", import_photos)
    icon("context_album", album)
    icon("context_album_add", album_add)
    icon("context_CCV", turn(False))
    icon("context_CV", turn(True))
    icon("context_Edit", edit)
    icon("context_explorer", explorer)
    icon("context_imzel", letter_disc((0, 160, 220, 255)))
    icon("context_heart", heart)
    icon("context_pelto", letter_disc(ORANGE))
    icon("context_kolvant", letter_disc(GREEN))
    icon("context_undo", undo)
    icon("context_upload", upload)

    # Search targets of the browser's search line: the computer, the picture search, the web search
    def magnifier(d, x, y, r, c):
        d.ellipse((x - r, y - r, x + r, y + r), outline=c, width=2)
        d.line([(x + r - 1, y + r - 1), (x + r + 3, y + r + 3)], fill=c, width=2)

    def find_local(d, w, h, c):
        d.rectangle((0, 1, 12, 9), fill=(150, 205, 240, 255), outline=DARK)
        d.rectangle((4, 10, 8, 11), fill=DARK)
        d.rectangle((2, 12, 10, 12), fill=DARK)
        magnifier(d, 10, 8, 3, c)

    def search_images(d, w, h, c):
        d.rectangle((0, 1, 11, 10), fill=WHITE, outline=GREY)
        d.rectangle((2, 3, 9, 8), fill=(150, 205, 240, 255))
        d.polygon([(2, 8), (5, 5), (8, 8)], fill=GREEN)
        magnifier(d, 10, 9, 3, c)

    def search_web(d, w, h, c):
        d.ellipse((1, 1, 14, 14), fill=(150, 205, 240, 255), outline=c)
        d.line([(1, 8), (14, 8)], fill=c)
        d.ellipse((5, 1, 10, 14), outline=c)
        d.arc((2, -3, 13, 6), 20, 160, fill=c)

    save(q, "general/find_local.png", framed_icon(16, 16, BLUE, find_local))
    icon("search_images", search_images)
    icon("search_web", search_web)
    # The small arrow beside the target button (a 10 x 14 button draws it at its bottom)
    save(q, "paneTrees/icnOpenAlbumH.png", triangle(7, 4, "down", DARK))

    # Integration: the upload launcher's service pictures (shown in a 35 x 30 label)
    def service(color):
        def draw(d, w, h, c):
            d.rounded_rectangle((1, 1, w - 2, h - 2), radius=6, fill=color)
            d.polygon([(w // 2, 6), (w - 9, h // 2), (w // 2 + 4, h // 2), (w // 2 + 4, h - 7),
                       (w // 2 - 4, h - 7), (w // 2 - 4, h // 2), (8, h // 2)], fill=WHITE)
        return draw
    save(q, "integration/iconTop_pelto.png", framed_icon(32, 28, ORANGE, service(ORANGE)))
    save(q, "integration/iconTop.png", framed_icon(32, 28, BLUE, service((0, 160, 220, 255))))

    # General: the account service's sign, a sharp in a blue disc, beside the sign-in dialog's heading
    img = canvas(40, 40)
    d = ImageDraw.Draw(img)
    d.ellipse((1, 1, 38, 38), fill=BLUE)
    for x in (15, 23):
        d.line((x + 2, 9, x - 2, 31), fill=WHITE, width=3)
    for y in (16, 24):
        d.line((9, y, 31, y), fill=WHITE, width=3)
    save(q, "general/sharpLogo.png", img)

    # General: handle pictures 9 x 9 and 13 x 13, arrows, delete button, colour picker
    for name, w in (("gizmoSmall", 9), ("gizmoBig", 13)):
        img = canvas(w, w)
        d = ImageDraw.Draw(img)
        d.rectangle((0, 0, w - 1, w - 1), fill=WHITE, outline=DARK)
        d.rectangle((2, 2, w - 3, w - 3), fill=BLUE)
        save(q, "general/%s.png" % name, img)
    save(q, "general/comboBoxDownArrow.png", triangle(7, 4, "down", DARK))

    # Progress indicator: the track tile and the highlight tile, one stripe period wide; the bar's height
    # is the track tile's
    for name, base, stripe in (("progress_part", (222, 222, 222, 255), (200, 200, 200, 255)),
                               ("progress_partH", (255, 196, 60, 255), (255, 160, 20, 255))):
        w, h = 16, 16
        img = canvas(w, h, base)
        d = ImageDraw.Draw(img)
        for x0 in (-w, 0, w):
            d.polygon([(x0, h), (x0 + 6, h), (x0 + 6 + h, 0), (x0 + h, 0)], fill=stripe)
        d.line((0, 0, w - 1, 0), fill=(255, 255, 255, 120))
        d.line((0, h - 1, w - 1, h - 1), fill=(0, 0, 0, 60))
        save(q, "general/%s.png" % name, img)

    # Splash picture: a rounded card with a soft shadow, transparent around it
    w, h = 420, 260
    img = canvas(w, h)
    shadow = canvas(w, h)
    ImageDraw.Draw(shadow).rounded_rectangle((14, 18, w - 10, h - 6), radius=22, fill=(0, 0, 0, 120))
    img = Image.alpha_composite(img, shadow.filter(ImageFilter.GaussianBlur(6)))
    card = canvas(w, h)
    d = ImageDraw.Draw(card)
    d.rounded_rectangle((10, 10, w - 14, h - 16), radius=22, fill=(34, 38, 44, 255), outline=ORANGE, width=3)
    for i in range(5):
        d.ellipse((40 + i * 18, 60 + i * 6, 150 + i * 18, 170 + i * 6), outline=(255, 139, 1, 90 + i * 30), width=4)
    d.rectangle((200, 95, w - 50, 115), fill=WHITE)
    d.rectangle((200, 130, w - 90, 142), fill=(255, 139, 1, 255))
    d.rectangle((200, 156, w - 120, 166), fill=GREY)
    img = Image.alpha_composite(img, card)
    save(q, "general/spalsh.png", img)
    save(q, "general/bntArrowLeft.png", triangle(4, 7, "left", GREY))
    save(q, "general/bntArrowLeftH.png", triangle(4, 7, "left", BLUE))
    save(q, "general/bntArrowRight.png", triangle(4, 7, "right", GREY))
    save(q, "general/bntArrowRightH.png", triangle(4, 7, "right", BLUE))
    img = canvas(12, 12)
    d = ImageDraw.Draw(img)
    d.ellipse((0, 0, 11, 11), fill=(180, 180, 180, 255))
    d.line([(3, 3), (8, 8)], fill=WHITE, width=2)
    d.line([(8, 3), (3, 8)], fill=WHITE, width=2)
    save(q, "general/buttonDelete.png", img)
    # The colour picker cursor: a pipette whose tip is the lower left pixel (0, 25), the cursor's hot spot
    img = canvas(26, 26)
    d = ImageDraw.Draw(img)
    d.line([(1, 24), (14, 11)], fill=DARK, width=3)
    d.line([(1, 24), (13, 12)], fill=WHITE, width=1)
    d.polygon([(12, 8), (17, 13), (23, 7), (18, 2)], fill=DARK)
    d.ellipse((17, 0, 25, 8), fill=DARK)
    d.point((0, 25), fill=(0, 0, 0, 255))
    save(q, "general/colorpicker_large.png", img)


# --- welcome window and the shared check box: button faces, captions, icons, bottom strip ----------------

def caption(text, size, color, shadow=(255, 255, 255, 170)):
    from PIL import ImageFont
    font = ImageFont.truetype("/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf", size)
    left, top, right, bottom = font.getbbox(text)
    w, h = right - left + 2, bottom - top + 3
    img = canvas(w, h)
    d = ImageDraw.Draw(img)
    d.text((1 - left, 2 - top), text, font=font, fill=shadow)
    d.text((1 - left, 1 - top), text, font=font, fill=color)
    return img


def welcome_pictures():
    q = "pictures"

    # Button faces: the left 46 columns hold the round arrow, column 46 is stretched, the right 7 close the
    # face; 35 high, the height the button paints them at (37 less its 2-pixel press travel).
    def face(top, bottom, border, disc, disc_ring):
        w, h = 60, 35
        img = canvas(w, h)
        body = canvas(w, h)
        grad = Image.new("RGBA", (w, h))
        gd = ImageDraw.Draw(grad)
        for y in range(h):
            t = y / float(h - 1)
            gd.line((0, y, w - 1, y), fill=tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,))
        mask = Image.new("L", (w, h), 0)
        ImageDraw.Draw(mask).rounded_rectangle((0, 0, w - 1, h - 1), radius=6, fill=255)
        body.paste(grad, (0, 0), mask)
        d = ImageDraw.Draw(body)
        d.rounded_rectangle((0, 0, w - 1, h - 1), radius=6, outline=border, width=1)
        d.line((7, 1, w - 8, 1), fill=(255, 255, 255, 150))
        cx, cy, r = 22, h // 2, 11
        d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=disc, outline=disc_ring)
        d.polygon([(cx - 3, cy - 6), (cx + 5, cy), (cx - 3, cy + 6)], fill=WHITE)
        img = Image.alpha_composite(img, body)
        return img

    save(q, "general/welcomeButton.png",
         face((252, 252, 252), (222, 224, 226), (170, 174, 178, 255), (0, 150, 230, 255), (0, 110, 180, 255)))
    save(q, "general/welcomeButtonH.png",
         face((255, 243, 214), (255, 204, 120), (226, 146, 40, 255), ORANGE, (210, 110, 0, 255)))
    save(q, "general/welcomeButtonTextFind.png", caption("Найти все фотографии", 15, (52, 56, 60, 255)))
    save(q, "general/welcomeButtonTextAdd.png", caption("Добавить фотографии", 15, (52, 56, 60, 255)))

    # The two choices' icons, 48 x 48: a disk under a magnifier; a picture with a plus
    img = canvas(48, 48)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((2, 22, 40, 42), radius=4, fill=(205, 208, 212, 255), outline=(130, 134, 138, 255))
    d.rectangle((6, 36, 36, 38), fill=(160, 164, 168, 255))
    d.ellipse((31, 27, 35, 31), fill=GREEN)
    d.line((30, 28, 44, 44), fill=DARK, width=5)
    d.ellipse((14, 2, 38, 26), fill=(225, 242, 252, 230), outline=BLUE, width=4)
    d.arc((19, 7, 33, 21), 200, 260, fill=WHITE, width=2)
    save(q, "general/welcomeIconFindAll.png", img)

    img = canvas(48, 48)
    d = ImageDraw.Draw(img)
    d.rectangle((3, 8, 37, 38), fill=WHITE, outline=(130, 134, 138, 255))
    d.rectangle((6, 11, 34, 31), fill=(150, 205, 240, 255))
    d.polygon([(6, 31), (16, 19), (24, 27), (28, 23), (34, 31)], fill=(70, 150, 80, 255))
    d.ellipse((25, 13, 31, 19), fill=GOLD)
    d.ellipse((26, 26, 46, 46), fill=GREEN, outline=(30, 120, 60, 255))
    d.line((36, 30, 36, 42), fill=WHITE, width=3)
    d.line((30, 36, 42, 36), fill=WHITE, width=3)
    save(q, "general/welcomeIconAdd.png", img)

    # The window's picture, once at the right of its white area: a fan of three faint photographs
    w, h = 200, 300
    img = canvas(w, h)
    for angle, tint, dx in ((14, (236, 244, 250), 60), (-8, (246, 240, 230), 30), (3, (240, 246, 238), 40)):
        card = canvas(150, 118)
        cd = ImageDraw.Draw(card)
        cd.rectangle((0, 0, 149, 117), fill=(255, 255, 255, 255), outline=(214, 216, 218, 255))
        cd.rectangle((8, 8, 141, 95), fill=tint + (255,))
        cd.polygon([(8, 95), (50, 52), (80, 80), (100, 64), (141, 95)], fill=(222, 230, 222, 255))
        card = card.rotate(angle, expand=True, resample=Image.BICUBIC)
        layer = canvas(w, h)
        layer.paste(card, (dx - 20, (h - card.size[1]) // 2), card)
        img = Image.alpha_composite(img, layer)
    save(q, "general/welcomeBackground.png", img)

    # The bottom strip's tile, repeated across: a rule at the top, then a soft fall from light to grey
    w, h = 8, 40
    img = canvas(w, h)
    d = ImageDraw.Draw(img)
    d.line((0, 0, w - 1, 0), fill=(205, 205, 205, 255))
    d.line((0, 1, w - 1, 1), fill=(255, 255, 255, 255))
    for y in range(2, h):
        v = int(248 - (y - 2) * 12 / float(h - 3))
        d.line((0, y, w - 1, y), fill=(v, v, v, 255))
    save(q, "general/collectionBottom.png", img)

    # Check box marks, 13 x 13
    for name, checked in (("checkBoxChecked", True), ("checkBoxUnChecked", False)):
        img = canvas(13, 13)
        d = ImageDraw.Draw(img)
        d.rounded_rectangle((0, 0, 12, 12), radius=2, fill=WHITE, outline=(135, 140, 145, 255))
        if checked:
            d.line([(3, 6), (5, 9), (10, 3)], fill=(0, 120, 200, 255), width=2)
        save(q, "general/%s.png" % name, img)


# --- tray icons: idle, six frames of the folder search, six of a transfer --------------------------------

def tray_icons():
    q = "pictures"
    size = 16

    def base():
        img = canvas(size, size)
        d = ImageDraw.Draw(img)
        d.rounded_rectangle((1, 2, 14, 13), radius=2, fill=(0, 150, 230, 255), outline=(0, 90, 150, 255))
        d.ellipse((5, 5, 10, 10), fill=WHITE)
        return img, d

    img, _ = base()
    save(q, "monitor/tray_0_1.png", img)
    for frame in range(1, 7):
        img, d = base()
        # a magnifier circling the icon
        a = (frame - 1) * math.pi / 3
        cx, cy = 8 + 4 * math.cos(a), 8 + 4 * math.sin(a)
        d.ellipse((cx - 3, cy - 3, cx + 3, cy + 3), outline=GOLD, width=2)
        save(q, "monitor/tray_1_%d.png" % frame, img)
    for frame in range(1, 7):
        img, d = base()
        # an arrow rising through the icon
        y = 13 - (frame - 1) * 2
        d.polygon([(12, y - 4), (15, y), (13, y), (13, y + 3), (11, y + 3), (11, y), (9, y)], fill=GREEN)
        save(q, "monitor/tray_2_%d.png" % frame, img)


# --- transition masks: 320 x 240 grey, white shows the next picture -------------------------------------

def masks():
    q = "transitions"
    w, h = 320, 240

    def sequence(number, frames, level):
        for i in range(frames):
            # every frame reveals more; the last one is not yet all white (the effect ends on the white mask)
            p = (i + 1) / float(frames + 1)
            img = Image.new("L", (w, h), 0)
            px = img.load()
            for y in range(h):
                for x in range(w):
                    px[x, y] = level(x, y, p)
            img = img.filter(ImageFilter.GaussianBlur(1.5))
            save(q, "slideshow/transitions/t%02d/transition%d_%05d.jpg" % (number, number, i), img)

    def ramp(v):
        return max(0, min(255, int(v * 255)))

    radius_max = math.hypot(w / 2.0, h / 2.0)
    edge = 24.0

    # 1: a circle opening from the centre
    def circle(x, y, p):
        r = p * (radius_max + edge)
        return ramp((r - math.hypot(x - w / 2.0, y - h / 2.0)) / edge)

    # 2: a soft wipe from left to right
    def wipe(x, y, p):
        front = p * (w + edge)
        return ramp((front - x) / edge)

    # 3: diagonal blinds, each growing wider
    def blinds(x, y, p):
        period = 40.0
        pos = ((x + y) % period) / period
        return ramp((p * 1.1 - pos) * 6.0)

    sequence(1, 40, circle)
    sequence(2, 40, wipe)
    sequence(3, 44, blinds)


# --- the browser window: pane headers, tool panes, list options, hint strip, About picture -------------

def smooth(w, h, draw, scale=4):
    """Drawn at 'scale' times the size and reduced, for round shapes at small sizes."""
    big = canvas(w * scale, h * scale)
    draw(ImageDraw.Draw(big), w * scale, h * scale, scale)
    return big.resize((w, h), Image.LANCZOS)


def vgradient(w, h, top, bottom):
    img = canvas(w, h)
    d = ImageDraw.Draw(img)
    for y in range(h):
        t = y / max(1, h - 1)
        d.line([(0, y), (w - 1, y)], fill=tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,))
    return img


def browser_pictures():
    q = "pictures"
    # Pane toggles, 9 x 9 (the button's size): a triangle pointing down in the pane's title colour; the
    # expand buttons turn it by -90 degrees.
    titles = {"Album": (56, 17, 96), "Tags": (102, 74, 26), "Dates": (28, 72, 12), "Browse": (7, 32, 69)}
    for name, c in titles.items():
        def pigtail(d, w, h, k, c=c):
            d.polygon([(1 * k, 2.5 * k), (8 * k, 2.5 * k), (4.5 * k, 7 * k)], fill=c + (255,))
        save(q, "paneTrees/headerPigtail%s.png" % name, smooth(9, 9, pigtail))
    # The album header's "+" (9 x 9)
    def add_album(d, w, h, k):
        d.ellipse((0, 0, w - 1, h - 1), fill=(148, 118, 175, 255))
        d.line([(2 * k, 4.5 * k), (7 * k, 4.5 * k)], fill=WHITE, width=k)
        d.line([(4.5 * k, 2 * k), (4.5 * k, 7 * k)], fill=WHITE, width=k)
    save(q, "general/btnAddAlbum.png", smooth(9, 9, add_album))
    # The sort buttons' open-menu arrows: rest in the button's text colour, hover in its darker one
    save(q, "paneTrees/icnOpenAlbum.png", triangle(7, 4, "down", (148, 118, 175, 255)))
    save(q, "paneTrees/icnOpenTags.png", triangle(7, 4, "down", (178, 160, 107, 255)))
    save(q, "paneTrees/icnOpenTagsH.png", triangle(7, 4, "down", (112, 85, 36, 255)))
    # The album bar's date arrow, 17 x 14: a small calendar sheet
    cal = canvas(17, 14)
    d = ImageDraw.Draw(cal)
    d.rectangle((3, 2, 14, 12), fill=WHITE, outline=(148, 118, 175, 255))
    d.rectangle((3, 2, 14, 4), fill=(148, 118, 175, 255))
    for x in (5, 8, 11):
        for y in (6, 9):
            d.point((x, y), fill=(56, 17, 96, 255))
    save(q, "paneTrees/icnCalendar.png", cal)

    # History step, 17 x 17: a white arrow to the left on a dark disc (mirrored for the step forward)
    def history(d, w, h, k):
        d.ellipse((0, 0, w - 1, h - 1), fill=(255, 255, 255, 90))
        d.ellipse((k, k, w - 1 - k, h - 1 - k), fill=(40, 60, 80, 200))
        d.polygon([(4 * k, 8.5 * k), (9.5 * k, 4 * k), (9.5 * k, 13 * k)], fill=WHITE)
        d.rectangle((9 * k, 7 * k, 13 * k, 10 * k), fill=WHITE)
    save(q, "panes/btnHistory.png", smooth(17, 17, history))
    # Thumbnail size: smaller and larger, 16 x 16
    def size_button(plus):
        def draw(d, w, h, k):
            d.ellipse((k, k, w - 1 - k, h - 1 - k), fill=(255, 255, 255, 200))
            d.line([(4.5 * k, 8 * k), (11.5 * k, 8 * k)], fill=(60, 70, 80, 255), width=2 * k)
            if plus:
                d.line([(8 * k, 4.5 * k), (8 * k, 11.5 * k)], fill=(60, 70, 80, 255), width=2 * k)
        return draw
    save(q, "general/sliderLeft.png", smooth(16, 16, size_button(False)))
    save(q, "general/sliderRight.png", smooth(16, 16, size_button(True)))
    # The slider's groove (a border image with 3-pixel ends) and its handle at rest, hovered and pressed
    groove = canvas(24, 18)
    d = ImageDraw.Draw(groove)
    d.rounded_rectangle((0, 7, 23, 10), radius=2, fill=(255, 255, 255, 150), outline=(255, 255, 255, 230))
    save(q, "general/sliderBodyThumb.png", groove)
    # The noise filter's grooves in the same shape: red for the colour noise, mid-grey for the light noise
    for name, fill, edge in (("Red", (215, 60, 50, 200), (240, 120, 110, 255)),
                             ("Medium", (150, 150, 150, 200), (200, 200, 200, 255))):
        groove = canvas(24, 18)
        d = ImageDraw.Draw(groove)
        d.rounded_rectangle((0, 7, 23, 10), radius=2, fill=fill, outline=edge)
        save(q, "general/sliderBody%s.png" % name, groove)
    for suffix, fill in (("", (245, 245, 245)), ("H", (255, 255, 255)), ("A", (200, 215, 230))):
        handle = canvas(6, 16)
        d = ImageDraw.Draw(handle)
        d.rounded_rectangle((0, 1, 5, 14), radius=2, fill=fill + (255,), outline=(90, 100, 110, 255))
        save(q, "general/sliderThumbHandle%s.png" % suffix, handle)

    def gear(size, color, hole):
        def draw(d, w, h, k):
            cx, cy, r = w / 2.0, h / 2.0, w / 2.0
            for i in range(8):
                a = i * math.pi / 4
                d.line([(cx, cy), (cx + r * 0.95 * math.cos(a), cy + r * 0.95 * math.sin(a))], fill=color,
                       width=int(w / 5))
            d.ellipse((cx - r * 0.7, cy - r * 0.7, cx + r * 0.7, cy + r * 0.7), fill=color)
            d.ellipse((cx - r * 0.3, cy - r * 0.3, cx + r * 0.3, cy + r * 0.3), fill=hole)
        return smooth(size, size, draw)
    save(q, "general/btnTopPaneGear.png", gear(14, (255, 255, 255, 235), (90, 110, 130, 255)))
    save(q, "general/iconGearBrowserHelp.png", gear(14, (102, 102, 51, 255), (255, 255, 204, 255)))
    # The hint strip's close button, 13 x 13, at rest and hovered
    for suffix, color in (("", (153, 153, 102, 255)), ("H", (102, 102, 51, 255))):
        def close(d, w, h, k, color=color):
            d.line([(3 * k, 3 * k), (10 * k, 10 * k)], fill=color, width=2 * k)
            d.line([(10 * k, 3 * k), (3 * k, 10 * k)], fill=color, width=2 * k)
        save(q, "general/contextHelpCloseBtn%s.png" % suffix, smooth(13, 13, close))

    # The top tool pane's navigator pictures: an icon, 63 x 54, and the pane's background, 41 high
    panes = {
        "Collec": ((150, 110, 190), (95, 60, 135)),
        "Tags": ((215, 175, 80), (160, 120, 40)),
        "Dates": ((120, 190, 90), (60, 130, 40)),
        "Brow": ((95, 150, 215), (45, 95, 160)),
        "Search": ((120, 130, 145), (70, 80, 95)),
    }
    for name, (top, bottom) in panes.items():
        img = vgradient(64, 41, top, bottom)
        ImageDraw.Draw(img).line([(0, 40), (63, 40)], fill=tuple(int(v * 0.8) for v in bottom) + (255,))
        save(q, "panes/topPane%s.png" % name, img)

    def big_icon(shape):
        def draw(d, w, h, k):
            d.ellipse((6 * k, 50 * k, 57 * k, 54 * k - 1), fill=(0, 0, 0, 50))
            shape(d, k)
        return smooth(63, 54, draw)

    def events(d, k):  # an album
        d.rounded_rectangle((12 * k, 8 * k, 50 * k, 48 * k), radius=4 * k, fill=(237, 228, 245, 255),
                            outline=(95, 60, 135, 255), width=2 * k)
        d.rectangle((17 * k, 14 * k, 45 * k, 34 * k), fill=(150, 110, 190, 255))
        d.polygon([(17 * k, 34 * k), (27 * k, 22 * k), (35 * k, 30 * k), (39 * k, 26 * k), (45 * k, 34 * k)],
                  fill=(95, 60, 135, 255))

    def tags(d, k):  # a label tag
        d.polygon([(10 * k, 20 * k), (22 * k, 8 * k), (54 * k, 8 * k), (54 * k, 40 * k), (22 * k, 40 * k),
                   (10 * k, 28 * k)], fill=(255, 222, 158, 255), outline=(160, 120, 40, 255))
        d.ellipse((17 * k, 20 * k, 25 * k, 28 * k), fill=WHITE, outline=(160, 120, 40, 255), width=k)

    def calendar(d, k):
        d.rounded_rectangle((12 * k, 8 * k, 50 * k, 48 * k), radius=3 * k, fill=WHITE,
                            outline=(60, 130, 40, 255), width=2 * k)
        d.rectangle((12 * k, 8 * k, 50 * k, 18 * k), fill=(60, 130, 40, 255))
        for row in range(3):
            for col in range(4):
                x, y = 16 * k + col * 9 * k, 22 * k + row * 8 * k
                d.rectangle((x, y, x + 5 * k, y + 5 * k), fill=(120, 190, 90, 255))

    def explorer(d, k):  # a folder
        d.rectangle((8 * k, 12 * k, 28 * k, 18 * k), fill=(45, 95, 160, 255))
        d.rounded_rectangle((8 * k, 16 * k, 55 * k, 46 * k), radius=3 * k, fill=(216, 231, 252, 255),
                            outline=(45, 95, 160, 255), width=2 * k)

    def search(d, k):  # a magnifier
        d.ellipse((10 * k, 6 * k, 40 * k, 36 * k), fill=(230, 235, 240, 255), outline=(70, 80, 95, 255),
                  width=4 * k)
        d.line([(36 * k, 32 * k), (52 * k, 48 * k)], fill=(70, 80, 95, 255), width=6 * k)

    for name, shape in (("Events", events), ("Tags", tags), ("Calendar", calendar), ("Expl", explorer),
                        ("Search", search)):
        save(q, "panes/icon%s.png" % name, big_icon(shape))

    # The album bar: its stretched strip and the label's plate (6-pixel borders)
    save(q, "panes/topPaneBlueBottomStretch.png", vgradient(8, 22, (120, 150, 190), (90, 120, 165)))
    plate = vgradient(40, 22, (95, 60, 135), (75, 45, 110))
    ImageDraw.Draw(plate).polygon([(34, 0), (39, 0), (39, 21), (28, 21)], fill=(120, 150, 190, 255))
    save(q, "panes/topPaneBlueBottom.png", plate)

    # The bottom tool pane: a 115 x 33 corner in the navigator's colour and an 80-pixel-high background.
    # The background is light where the status line and the buttons' icons lie and ends in a strip of the
    # navigator's colour under the buttons, whose captions the buttons write in white.
    bottoms = {"Collect": panes["Collec"], "Tags": panes["Tags"], "Dates": panes["Dates"],
               "Brow": panes["Brow"], "Search": panes["Search"]}
    for name, (top, bottom) in bottoms.items():
        corner = canvas(115, 33)
        d = ImageDraw.Draw(corner)
        d.rounded_rectangle((-12, -12, 114, 32), radius=14, fill=top + (255,))
        save(q, "panes/bottomPaneLeft%s.png" % name, corner)
        light = tuple(int(v + (255 - v) * 0.82) for v in top)
        strip_top = 62
        band = canvas(64, 80)
        band.paste(vgradient(64, strip_top, (255, 255, 255), light), (0, 0))
        band.paste(vgradient(64, 80 - strip_top, top, bottom), (0, strip_top))
        ImageDraw.Draw(band).line([(0, strip_top), (63, strip_top)], fill=(255, 255, 255, 255))
        save(q, "panes/bottomPaneBg%s.png" % name, band)

    # The eight tool buttons: icons at rest and hovered (49 x 45; the automatic processing one 71 x 63)
    def tool(w, h, shape, glow):
        def draw(d, ww, hh, k):
            if glow:
                d.ellipse((2 * k, 2 * k, ww - 2 * k, hh - 2 * k), fill=(255, 240, 180, 110))
            shape(d, ww, hh, k)
        return smooth(w, h, draw)

    def rotating(d, w, h, k):
        box = (w * 0.2, h * 0.18, w * 0.8, h * 0.82)
        d.arc(box, 200, 520, fill=(0, 120, 200, 255), width=5 * k)
        d.polygon([(w * 0.72, h * 0.08), (w * 0.9, h * 0.36), (w * 0.6, h * 0.36)], fill=(0, 120, 200, 255))

    def edit(d, w, h, k):
        d.line([(w * 0.25, h * 0.8), (w * 0.78, h * 0.2)], fill=(230, 140, 30, 255), width=8 * k)
        d.polygon([(w * 0.18, h * 0.9), (w * 0.2, h * 0.72), (w * 0.32, h * 0.84)], fill=DARK)

    def slideshow(d, w, h, k):
        d.rounded_rectangle((w * 0.14, h * 0.2, w * 0.86, h * 0.8), radius=4 * k, fill=(60, 70, 80, 255))
        d.polygon([(w * 0.42, h * 0.34), (w * 0.66, h * 0.5), (w * 0.42, h * 0.66)], fill=WHITE)

    def imzel(d, w, h, k):
        d.ellipse((w * 0.18, h * 0.14, w * 0.82, h * 0.86), fill=(255, 139, 1, 255))
        d.polygon([(w * 0.5, h * 0.26), (w * 0.68, h * 0.5), (w * 0.56, h * 0.5), (w * 0.56, h * 0.72),
                   (w * 0.44, h * 0.72), (w * 0.44, h * 0.5), (w * 0.32, h * 0.5)], fill=WHITE)

    def pelto(d, w, h, k):
        d.rounded_rectangle((w * 0.22, h * 0.14, w * 0.78, h * 0.86), radius=3 * k, fill=(0, 150, 230, 255))
        for i in range(4):
            y = h * (0.24 + i * 0.13)
            d.rectangle((w * 0.46, y, w * 0.54, y + h * 0.06), fill=WHITE)

    def printer(d, w, h, k):
        d.rectangle((w * 0.3, h * 0.12, w * 0.7, h * 0.42), fill=WHITE, outline=GREY, width=k)
        d.rounded_rectangle((w * 0.14, h * 0.36, w * 0.86, h * 0.72), radius=3 * k, fill=(90, 95, 100, 255))
        d.rectangle((w * 0.3, h * 0.6, w * 0.7, h * 0.9), fill=WHITE, outline=GREY, width=k)

    def kolvant(d, w, h, k):
        d.ellipse((w * 0.16, h * 0.1, w * 0.84, h * 0.86), fill=(60, 170, 90, 255))
        cx, cy = w * 0.5, h * 0.48
        pts = []
        for i in range(10):
            r = (w * 0.26) if i % 2 == 0 else (w * 0.11)
            a = -math.pi / 2 + i * math.pi / 5
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
        d.polygon(pts, fill=WHITE)

    for name, shape in (("rotating", rotating), ("edit", edit), ("slideShow", slideshow), ("imzel", imzel),
                        ("pelto", pelto), ("print", printer)):
        save(q, "panes/icon_%s_small.png" % name, tool(49, 45, shape, False))
        save(q, "panes/icon_%s.png" % name, tool(49, 45, shape, True))
    save(q, "panes/icon_kolvant_small.png", tool(71, 63, kolvant, False))
    save(q, "panes/icon_kolvant.png", tool(71, 63, kolvant, True))

    # The viewer's bottom toolbar: back, automatic processing and the full-screen pair, at rest and hovered
    def back(d, w, h, k):
        d.polygon([(w * 0.16, h * 0.5), (w * 0.48, h * 0.2), (w * 0.48, h * 0.38), (w * 0.84, h * 0.38),
                   (w * 0.84, h * 0.62), (w * 0.48, h * 0.62), (w * 0.48, h * 0.8)], fill=(0, 120, 200, 255))

    def full_screen(d, w, h, k):
        d.rectangle((w * 0.12, h * 0.14, w * 0.88, h * 0.86), outline=WHITE, width=2 * k)
        for (x, y, dx, dy) in ((0.12, 0.14, 1, 1), (0.88, 0.14, -1, 1), (0.12, 0.86, 1, -1), (0.88, 0.86, -1, -1)):
            d.polygon([(w * x, h * y), (w * x + dx * w * 0.22, h * y), (w * x, h * y + dy * h * 0.3)], fill=WHITE)

    def windowed(d, w, h, k):
        d.rectangle((w * 0.12, h * 0.14, w * 0.88, h * 0.86), outline=WHITE, width=2 * k)
        d.rectangle((w * 0.3, h * 0.36, w * 0.7, h * 0.7), fill=(255, 255, 255, 200))

    for name, shape, small, large in (("back", back, (49, 45), (64, 59)), ("kolvant2", kolvant, (49, 45), (64, 59)),
                                      ("fullScreen", full_screen, (37, 28), (49, 37)),
                                      ("windowed", windowed, (37, 28), (49, 37))):
        save(q, "panes/icon_%s_small.png" % name, tool(small[0], small[1], shape, False))
        save(q, "panes/icon_%s.png" % name, tool(large[0], large[1], shape, True))

    # Previous and next beside the film strip, the zoom group, the title strip's close corner
    def arrow(direction, hover):
        def draw(d, w, h, k):
            c = WHITE if hover else (210, 210, 210, 220)
            if direction == "left":
                d.polygon([(w * 0.72, h * 0.3), (w * 0.28, h * 0.5), (w * 0.72, h * 0.7)], fill=c)
            else:
                d.polygon([(w * 0.28, h * 0.3), (w * 0.72, h * 0.5), (w * 0.28, h * 0.7)], fill=c)
        return draw
    for hover in (False, True):
        suffix = "H" if hover else ""
        save(q, "viewer/btnBottomPanePrew%s.png" % suffix, smooth(24, 41, arrow("left", hover)))
        save(q, "viewer/btnBottomPaneNext%s.png" % suffix, smooth(24, 41, arrow("right", hover)))

    def zoom_part(kind, hover):
        def draw(d, w, h, k):
            body = (90, 95, 100, 230) if not hover else (0, 130, 210, 240)
            d.rounded_rectangle((k, 4 * k, w - k, h - 4 * k), radius=5 * k, fill=body)
            cx, cy = w / 2.0, h / 2.0
            if kind in ("Minus", "Plus"):
                d.line([(cx - 7 * k, cy), (cx + 7 * k, cy)], fill=WHITE, width=3 * k)
            if kind == "Plus":
                d.line([(cx, cy - 7 * k), (cx, cy + 7 * k)], fill=WHITE, width=3 * k)
            if kind == "100":
                d.line([(cx - 4 * k, cy - 6 * k), (cx - 4 * k, cy + 6 * k)], fill=WHITE, width=2 * k)
                d.ellipse((cx - k, cy - 6 * k, cx + 6 * k, cy + 6 * k), outline=WHITE, width=2 * k)
            if kind == "Fit":
                d.rectangle((cx - 6 * k, cy - 6 * k, cx + 6 * k, cy + 6 * k), outline=WHITE, width=2 * k)
        return draw
    for kind, size in (("Minus", (35, 34)), ("100", (25, 34)), ("Fit", (25, 34)), ("Plus", (35, 34))):
        for hover in (False, True):
            save(q, "viewer/btnZoomGroup%s%s.png" % (kind, "H" if hover else ""), smooth(size[0], size[1], zoom_part(kind, hover)))

    def close_corner(hover):
        def draw(d, w, h, k):
            d.rectangle((0, 0, w, h), fill=(200, 50, 40, 255) if hover else (0, 0, 0, 120))
            d.line([(w * 0.3, h * 0.3), (w * 0.7, h * 0.7)], fill=WHITE, width=2 * k)
            d.line([(w * 0.3, h * 0.7), (w * 0.7, h * 0.3)], fill=WHITE, width=2 * k)
        return draw
    save(q, "viewer/closeCorner.png", smooth(16, 18, close_corner(False)))
    save(q, "viewer/closeCornerH.png", smooth(16, 18, close_corner(True)))

    # The information pane's background: a fill, the left corner piece and the edge line it stretches
    save(q, "viewer/topPane2Fill.png", canvas(1, 1, (0, 0, 0, 150)))
    corner = canvas(48, 25)
    d = ImageDraw.Draw(corner)
    d.polygon([(0, 0), (47, 0), (47, 12), (20, 12), (0, 24)], fill=(0, 0, 0, 150))
    d.line([(20, 12), (47, 12)], fill=(255, 255, 255, 90))
    save(q, "viewer/topPane2Left.png", corner)
    line = canvas(1, 12, (0, 0, 0, 150))
    ImageDraw.Draw(line).point((0, 11), fill=(255, 255, 255, 90))
    save(q, "viewer/topPane2LeftStretch.png", line)

    # The information pane's roll buttons, up and down, at rest and hovered
    def roll(direction, hover):
        def draw(d, w, h, k):
            d.ellipse((k, k, w - k, h - k), fill=(0, 130, 210, 255) if hover else (70, 74, 78, 230))
            if direction == "up":
                pts = [(w * 0.28, h * 0.62), (w * 0.5, h * 0.34), (w * 0.72, h * 0.62)]
            else:
                pts = [(w * 0.28, h * 0.38), (w * 0.5, h * 0.66), (w * 0.72, h * 0.38)]
            d.polygon(pts, fill=WHITE)
        return draw
    for direction, letter in (("up", "U"), ("down", "D")):
        save(q, "general/btnRollPane%s.png" % letter, smooth(19, 19, roll(direction, False)))
        save(q, "general/btnRollPane%sH.png" % letter, smooth(19, 19, roll(direction, True)))
    # Written over the coloured strip at the foot of the bottom pane, like the other buttons' captions.
    save(q, "panes/textKolvant.png", caption("Колвант!", 13, WHITE, (0, 0, 0, 110)))

    # The About window's picture, 316 x 250 on white
    about = canvas(316, 250, WHITE)
    d = ImageDraw.Draw(about)
    for i, (top, bottom) in enumerate(panes.values()):
        x = 38 + i * 50
        d.rounded_rectangle((x, 60 + (i % 2) * 14, x + 40, 130 + (i % 2) * 14), radius=6, fill=top + (255,),
                            outline=bottom + (255,), width=2)
    title = caption("Тарвик.Имзел", 30, (190, 120, 54, 255))
    about.alpha_composite(title, ((316 - title.width) // 2, 170))
    save(q, "general/aboutPicture.png", about)


def print_pictures():
    q = "pictures"

    # The pages view's next-stack arrow, 32 x 64: a white chevron on a dark translucent disc; the previous
    # arrow is this one mirrored by the view.
    def next_arrow(d, w, h, k):
        d.rounded_rectangle((2 * k, 8 * k, w - 2 * k, h - 8 * k), radius=8 * k, fill=(60, 64, 68, 150))
        d.line([(11 * k, 20 * k), (21 * k, 32 * k), (11 * k, 44 * k)], fill=WHITE, width=4 * k, joint="curve")
    save(q, "print/buttonNext.png", smooth(32, 64, next_arrow))

    # The usual push button's border images, 3 px edges (normal, hover, pressed, disabled), 24 x 23.
    def button_body(top, bottom, border):
        def draw(d, w, h, k):
            for y in range(h):
                t = y / float(h - 1)
                c = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,)
                d.line([(0, y), (w - 1, y)], fill=c)
            d.rounded_rectangle((0, 0, w - 1, h - 1), radius=3 * k, outline=border + (255,), width=k)
        img = canvas(24, 23)
        big = canvas(24 * 4, 23 * 4)
        draw(ImageDraw.Draw(big), 24 * 4, 23 * 4, 4)
        mask = canvas(24 * 4, 23 * 4)
        ImageDraw.Draw(mask).rounded_rectangle((0, 0, 24 * 4 - 1, 23 * 4 - 1), radius=12, fill=WHITE)
        img = Image.composite(big, canvas(24 * 4, 23 * 4), mask).resize((24, 23), Image.LANCZOS)
        return img
    save(q, "general/buttonBody.png", button_body((250, 250, 250), (222, 224, 226), (140, 142, 145)))
    save(q, "general/buttonBodyH.png", button_body((255, 255, 255), (232, 240, 248), (90, 140, 200)))
    save(q, "general/buttonBodyA.png", button_body((206, 210, 214), (236, 238, 240), (90, 110, 140)))
    save(q, "general/buttonBodyD.png", button_body((236, 236, 236), (236, 236, 236), (190, 190, 190)))
    # The default (and checked) button: the pressed body with a green edge.
    save(q, "general/buttonBodyS.png", button_body((240, 250, 240), (214, 232, 214), (57, 156, 49)))

    # The print frame's form. The printer in four sizes: the printer line's 16 px icon, the big print button
    # at rest (75 x 75) and its larger hover picture (85 x 85); the paper line's sheet.
    def printer_shape(d, w, h, k, glow=False):
        if glow:
            d.ellipse((2 * k, 2 * k, w - 2 * k, h - 2 * k), fill=(255, 240, 180, 110))
        d.rectangle((w * 0.28, h * 0.1, w * 0.72, h * 0.42), fill=WHITE, outline=GREY, width=k)
        d.rounded_rectangle((w * 0.1, h * 0.36, w * 0.9, h * 0.74), radius=3 * k, fill=(120, 96, 70, 255))
        d.rectangle((w * 0.28, h * 0.6, w * 0.72, h * 0.92), fill=WHITE, outline=GREY, width=k)
        d.ellipse((w * 0.76, h * 0.44, w * 0.84, h * 0.52), fill=(120, 220, 90, 255))
    save(q, "print/iconPrinter_tiny.png", smooth(16, 16, printer_shape))
    save(q, "print/iconPrinter_small.png", smooth(75, 75, printer_shape))
    save(q, "print/iconPrinter.png", smooth(85, 85, lambda d, w, h, k: printer_shape(d, w, h, k, True)))

    def paper(d, w, h, k):
        d.polygon([(3 * k, 1 * k), (10 * k, 1 * k), (13 * k, 4 * k), (13 * k, 15 * k), (3 * k, 15 * k)], fill=WHITE,
                  outline=GREY)
        for i in range(3):
            d.line([(5 * k, (7 + 2.5 * i) * k), (11 * k, (7 + 2.5 * i) * k)], fill=LIGHT, width=k)
    save(q, "print/iconPaper.png", smooth(16, 16, paper))

    # The roll buttons of the left pane, 19 x 19: a double chevron pointing the way the pane goes.
    def roll(direction, color):
        def draw(d, w, h, k):
            d.rounded_rectangle((1 * k, 1 * k, w - 1 * k, h - 1 * k), radius=4 * k, fill=(255, 255, 255, 90),
                                outline=(102, 102, 102, 160), width=k)
            for dx in (0, 5):
                x = (6 + dx) * k if direction == "left" else (13 - dx) * k
                tip = x - 3 * k if direction == "left" else x + 3 * k
                d.line([(x, 5 * k), (tip, 9.5 * k), (x, 14 * k)], fill=color, width=2 * k)
        return smooth(19, 19, draw)
    save(q, "general/btnRollPaneL.png", roll("left", (80, 80, 84, 255)))
    save(q, "general/btnRollPaneLH.png", roll("left", BLUE))
    save(q, "general/btnRollPaneR.png", roll("right", (80, 80, 84, 255)))
    save(q, "general/btnRollPaneRH.png", roll("right", BLUE))

    # The copy count's arrows, 12 x 12.
    save(q, "general/spinBoxDec.png", triangle(12, 12, "left", GREY))
    save(q, "general/spinBoxDecH.png", triangle(12, 12, "left", BLUE))
    save(q, "general/spinBoxInc.png", triangle(12, 12, "right", GREY))
    save(q, "general/spinBoxIncH.png", triangle(12, 12, "right", BLUE))

    # The section headers' toggle, 9 x 9, in white over the grey headers.
    def pigtail_print(d, w, h, k):
        d.polygon([(1 * k, 2.5 * k), (8 * k, 2.5 * k), (4.5 * k, 7 * k)], fill=WHITE)
    save(q, "paneTrees/headerPigtailPrint.png", smooth(9, 9, pigtail_print))

    # Select all and unselect: a framed picture with a tick or a cross, 49 x 49 at rest, 59 x 59 hovered.
    def select_shape(tick, glow):
        def draw(d, w, h, k):
            if glow:
                d.ellipse((2 * k, 2 * k, w - 2 * k, h - 2 * k), fill=(255, 240, 180, 110))
            d.rounded_rectangle((w * 0.18, h * 0.18, w * 0.82, h * 0.82), radius=3 * k, fill=WHITE,
                                outline=(90, 95, 100, 255), width=2 * k)
            if tick:
                d.line([(w * 0.32, h * 0.52), (w * 0.46, h * 0.66), (w * 0.7, h * 0.36)], fill=GREEN, width=4 * k)
            else:
                d.line([(w * 0.34, h * 0.34), (w * 0.66, h * 0.66)], fill=RED, width=4 * k)
                d.line([(w * 0.66, h * 0.34), (w * 0.34, h * 0.66)], fill=RED, width=4 * k)
        return draw
    save(q, "import/iconSelect_small.png", smooth(49, 49, select_shape(True, False)))
    save(q, "import/iconSelect.png", smooth(59, 59, select_shape(True, True)))
    save(q, "import/iconUnselect_small.png", smooth(49, 49, select_shape(False, False)))
    save(q, "import/iconUnselect.png", smooth(59, 59, select_shape(False, True)))

    # The print frame's bottom pane: a 125 x 33 corner and an 84-pixel-high background in the title's brown.
    brown_top, brown_bottom = (200, 173, 120), (150, 118, 82)
    corner = canvas(125, 33)
    ImageDraw.Draw(corner).rounded_rectangle((-12, -12, 124, 32), radius=14, fill=brown_top + (255,))
    save(q, "panes/bottomPaneLeftPrint.png", corner)
    light = tuple(int(v + (255 - v) * 0.82) for v in brown_top)
    band = canvas(64, 84)
    band.paste(vgradient(64, 66, (255, 255, 255), light), (0, 0))
    band.paste(vgradient(64, 18, brown_top, brown_bottom), (0, 66))
    ImageDraw.Draw(band).line([(0, 66), (63, 66)], fill=(255, 255, 255, 255))
    save(q, "panes/bottomPaneBgPrint.png", band)


def import_pictures():
    q = "pictures"
    # The import thumbnail's frame: a white mount with a soft shadow, sliced 2 5 8 5 (top, right, bottom,
    # left) by the view's border image.
    w, h = 40, 40
    shadow = canvas(w, h)
    d = ImageDraw.Draw(shadow)
    d.rectangle((3, 2, w - 4, h - 3), fill=(0, 0, 0, 90))
    shadow = shadow.filter(ImageFilter.GaussianBlur(1.6))
    frame = canvas(w, h)
    frame.alpha_composite(shadow)
    d = ImageDraw.Draw(frame)
    d.rectangle((4, 0, w - 5, h - 8), fill=WHITE, outline=(200, 200, 200, 255))
    save(q, "general/importThumbShadow.png", frame)

    # The album dialog's calendar button, 14 x 14: a small page of a calendar with its rings.
    def calendar(d, w, h, k):
        d.rounded_rectangle((1 * k, 2 * k, 13 * k - 1, 13 * k - 1), radius=2 * k, fill=WHITE, outline=DARK, width=k)
        d.rectangle((1 * k, 2 * k, 13 * k - 1, 5 * k), fill=BLUE)
        for x in (4, 10):
            d.line([(x * k, 0), (x * k, 4 * k)], fill=DARK, width=k)
        for row in range(2):
            for col in range(3):
                x, y = 3 + col * 3, 7 + row * 3
                d.rectangle((x * k, y * k, (x + 2) * k - 1, (y + 2) * k - 1), fill=GREY)
    save(q, "general/dateEditIcon.png", smooth(14, 14, calendar))


def slideshow_pictures():
    q = "slideshow"

    # The pause symbol the slide show fades in at the centre of the screen, 87 x 86: two white bars on a
    # dark translucent disc with a soft rim.
    def pause(d, w, h, k):
        d.ellipse((2 * k, 2 * k, w - 2 * k, h - 2 * k), fill=(0, 0, 0, 150), outline=(255, 255, 255, 90), width=2 * k)
        d.rounded_rectangle((29 * k, 24 * k, 38 * k, 62 * k), radius=2 * k, fill=WHITE)
        d.rounded_rectangle((49 * k, 24 * k, 58 * k, 62 * k), radius=2 * k, fill=WHITE)
    save(q, "slideshow/buttonPause.png", smooth(87, 86, pause))
    # The mask shader is our own text, kept beside the pictures; it is compiled in with them.
    written.setdefault(q, []).append("slideshow/ps.shader")


def slideshow_panel_pictures():
    q = "slideshow"

    # The controls panel's four buttons: a white symbol on a dark disc, at rest (small) and hovered (large).
    def button(symbol):
        def draw(d, w, h, k):
            r = min(w, h) / 2.0 - k
            cx, cy = w / 2.0, h / 2.0
            d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=(40, 40, 40, 200), outline=(255, 255, 255, 120), width=k)
            s = r * 0.45
            if symbol == "exit":
                d.line([(cx - s, cy - s), (cx + s, cy + s)], fill=WHITE, width=int(r / 5))
                d.line([(cx - s, cy + s), (cx + s, cy - s)], fill=WHITE, width=int(r / 5))
            elif symbol == "play":
                d.polygon([(cx - s * 0.7, cy - s), (cx + s, cy), (cx - s * 0.7, cy + s)], fill=WHITE)
            elif symbol == "prev":
                d.polygon([(cx + s * 0.2, cy - s), (cx - s, cy), (cx + s * 0.2, cy + s)], fill=WHITE)
                d.rectangle((cx + s * 0.35, cy - s, cx + s * 0.7, cy + s), fill=WHITE)
            else:
                d.polygon([(cx - s * 0.2, cy - s), (cx + s, cy), (cx - s * 0.2, cy + s)], fill=WHITE)
                d.rectangle((cx - s * 0.7, cy - s, cx - s * 0.35, cy + s), fill=WHITE)
        return draw
    for name, symbol in (("Exit", "exit"), ("Prev", "prev"), ("Next", "next")):
        save(q, "slideshow/icon%s_small.png" % name, smooth(45, 41, button(symbol)))
        save(q, "slideshow/icon%s.png" % name, smooth(59, 53, button(symbol)))
    save(q, "slideshow/iconPlay_small.png", smooth(44, 44, button("play")))
    save(q, "slideshow/iconPlay.png", smooth(57, 57, button("play")))

    # The display-time control: minus and plus, 14 x 16, grey at rest and white hovered, and the body of the
    # duration between them, 32 x 16.
    for suffix, color in (("", GREY), ("H", WHITE)):
        def minus(d, w, h, k, color=color):
            d.rounded_rectangle((0, 0, w - 1, h - 1), radius=3 * k, fill=(30, 30, 30, 255))
            d.line([(3 * k, 8 * k), (11 * k, 8 * k)], fill=color, width=2 * k)

        def plus(d, w, h, k, color=color):
            minus(d, w, h, k, color)
            d.line([(7 * k, 4 * k), (7 * k, 12 * k)], fill=color, width=2 * k)
        save(q, "slideshow/spinBoxDec%s.png" % suffix, smooth(14, 16, minus))
        save(q, "slideshow/spinBoxInc%s.png" % suffix, smooth(14, 16, plus))
    for suffix, fill in (("", (20, 20, 20, 255)), ("H", (55, 55, 55, 255))):
        body = canvas(32, 16)
        d = ImageDraw.Draw(body)
        d.rectangle((0, 0, 31, 15), fill=fill)
        d.line([(0, 0), (31, 0)], fill=(80, 80, 80, 255))
        d.line([(0, 15), (31, 15)], fill=(80, 80, 80, 255))
        save(q, "slideshow/spinBoxBody%s.png" % suffix, body)
def editor_pictures():
    q = "pictures"
    # The editor's group toggle, 9 x 9: a triangle pointing down in the groups' title grey; the expand
    # buttons turn it by -90 degrees.
    def pigtail(d, w, h, k):
        d.polygon([(1 * k, 2.5 * k), (8 * k, 2.5 * k), (4.5 * k, 7 * k)], fill=(88, 91, 96, 255))
    save(q, "paneTrees/headerPigtail.png", smooth(9, 9, pigtail))

    # The filter buttons' icons, 41 x 31: a small photo card (sky over a hill) with the tool's mark on it.
    sky, hill, ink = (140, 190, 235, 255), (90, 160, 90, 255), (60, 64, 70, 255)

    def card(d, k, top=sky, ground=hill):
        d.rounded_rectangle((4 * k, 3 * k, 37 * k, 28 * k), radius=2 * k, fill=top, outline=(110, 120, 130, 255), width=k)
        d.polygon([(5 * k, 27 * k), (16 * k, 15 * k), (24 * k, 21 * k), (30 * k, 17 * k), (36 * k, 27 * k)], fill=ground)

    def crop(d, w, h, k):
        card(d, k)
        d.line([(11 * k, 1 * k), (11 * k, 22 * k), (33 * k, 22 * k)], fill=ink, width=2 * k)
        d.line([(7 * k, 9 * k), (29 * k, 9 * k), (29 * k, 30 * k)], fill=ink, width=2 * k)

    def resize(d, w, h, k):
        d.rounded_rectangle((4 * k, 3 * k, 37 * k, 28 * k), radius=2 * k, outline=(110, 120, 130, 255), width=k)
        d.rounded_rectangle((4 * k, 14 * k, 20 * k, 28 * k), radius=2 * k, fill=sky, outline=(110, 120, 130, 255), width=k)
        d.line([(22 * k, 12 * k), (33 * k, 6 * k)], fill=ink, width=2 * k)
        d.polygon([(34 * k, 5 * k), (27 * k, 6 * k), (31 * k, 11 * k)], fill=ink)

    def colors(d, w, h, k):
        for i, c in enumerate([(230, 70, 60, 230), (70, 180, 80, 230), (60, 120, 230, 230)]):
            x, y = [(12, 6), (20, 6), (16, 13)][i]
            d.ellipse((x * k, y * k, (x + 12) * k, (y + 12) * k), fill=c)

    def perspective(d, w, h, k):
        d.polygon([(10 * k, 4 * k), (31 * k, 4 * k), (37 * k, 28 * k), (4 * k, 28 * k)], fill=sky, outline=(110, 120, 130, 255))
        d.polygon([(6 * k, 27 * k), (17 * k, 17 * k), (25 * k, 22 * k), (35 * k, 27 * k)], fill=hill)
        d.line([(20 * k, 4 * k), (20 * k, 28 * k)], fill=WHITE, width=k)

    def sharp(d, w, h, k):
        card(d, k)
        d.polygon([(20 * k, 6 * k), (27 * k, 20 * k), (13 * k, 20 * k)], fill=WHITE, outline=ink)

    def noise(d, w, h, k):
        card(d, k)
        r = random.Random(7)
        for _ in range(60):
            x, y = r.randint(6, 35), r.randint(5, 26)
            d.rectangle((x * k, y * k, x * k + k, y * k + k), fill=(255, 255, 255, 200))

    def red_eye(d, w, h, k):
        d.ellipse((6 * k, 8 * k, 35 * k, 24 * k), fill=WHITE, outline=ink, width=k)
        d.ellipse((15 * k, 9 * k, 26 * k, 23 * k), fill=(215, 40, 40, 255))
        d.ellipse((18 * k, 12 * k, 23 * k, 20 * k), fill=(40, 0, 0, 255))

    def text(d, w, h, k):
        card(d, k)
        d.rectangle((13 * k, 7 * k, 28 * k, 10 * k), fill=ink)
        d.rectangle((19 * k, 7 * k, 22 * k, 24 * k), fill=ink)

    def textures(d, w, h, k):
        card(d, k, top=(210, 190, 150, 255), ground=(170, 140, 100, 255))
        for x in range(6, 37, 5):
            d.line([(x * k, 4 * k), ((x - 6) * k, 27 * k)], fill=(255, 255, 255, 90), width=k)

    def sketch(d, w, h, k):
        d.rounded_rectangle((4 * k, 3 * k, 37 * k, 28 * k), radius=2 * k, fill=WHITE, outline=(110, 120, 130, 255), width=k)
        d.line([(6 * k, 26 * k), (16 * k, 14 * k), (24 * k, 20 * k), (30 * k, 16 * k), (36 * k, 26 * k)], fill=ink, width=k)
        d.line([(24 * k, 5 * k), (34 * k, 12 * k)], fill=ink, width=2 * k)

    def soft_focus(bw):
        def draw(d, w, h, k):
            grey = lambda c: (sum(c[:3]) // 3,) * 3 + (255,)
            card(d, k, top=grey(sky) if bw else sky, ground=grey(hill) if bw else hill)
            d.ellipse((13 * k, 8 * k, 28 * k, 23 * k), outline=WHITE, width=2 * k)
        return draw

    def frames(d, w, h, k):
        d.rounded_rectangle((3 * k, 2 * k, 38 * k, 29 * k), radius=2 * k, fill=(170, 120, 60, 255))
        d.rectangle((8 * k, 7 * k, 33 * k, 24 * k), fill=sky)
        d.polygon([(8 * k, 24 * k), (17 * k, 15 * k), (24 * k, 20 * k), (33 * k, 24 * k)], fill=hill)

    def old_photo(d, w, h, k):
        card(d, k, top=(225, 200, 160, 255), ground=(150, 120, 80, 255))
        d.line([(12 * k, 3 * k), (16 * k, 28 * k)], fill=(255, 250, 235, 200), width=k)

    # The resulting pictures are shrunk whole, so their strokes stay soft at 41 x 31.
    for name, draw in (("crop", crop), ("resize_2", resize), ("colors", colors), ("perspective_2", perspective),
                       ("sharp", sharp), ("noize_2", noise), ("red_eye", red_eye), ("text", text),
                       ("textures", textures), ("sketch_2", sketch), ("focus", soft_focus(False)),
                       ("frames", frames), ("old_photo", old_photo), ("focus_bw", soft_focus(True))):
        save(q, "editor/list/%s.png" % name, smooth(41, 31, draw))

    # The window's ".Line" background, repeated down: a 2-px groove (dark over light) in a 20-px tile.
    gritter = canvas(20, 4)
    d = ImageDraw.Draw(gritter)
    d.line([(9, 0), (9, 3)], fill=(160, 170, 176, 255))
    d.line([(10, 0), (10, 3)], fill=WHITE)
    save(q, "editor/gritterV.png", gritter)

    # The horizon slider on its dark strip: the groove, 3-px slices, and the 6 x 18 handle, 2-px slices.
    def black_groove(d, w, h, k):
        d.rounded_rectangle((0, 0, w - 1, h - 1), radius=2 * k, fill=(12, 14, 15, 255), outline=(90, 100, 104, 255), width=k)
    save(q, "editor/blackSliderBody.png", smooth(12, 8, black_groove))

    def black_handle(d, w, h, k):
        d.rounded_rectangle((0, 0, w - 1, h - 1), radius=2 * k, fill=(225, 230, 232, 255), outline=(120, 128, 132, 255), width=k)
    save(q, "editor/blackSliderHandle.png", smooth(6, 18, black_handle))

    # A focused slider's frame, 1-px slices: a thin blue rim around a clear middle.
    focus = canvas(8, 8)
    ImageDraw.Draw(focus).rectangle((0, 0, 7, 7), outline=(90, 150, 220, 255))
    save(q, "general/sliderBodyFocus.png", focus)

    # The green variant of the push button's border images (normal, hover, pressed), 3-px edges, 24 x 23.
    def green_body(top, bottom, border):
        big = canvas(24 * 4, 23 * 4)
        d = ImageDraw.Draw(big)
        for y in range(23 * 4):
            t = y / float(23 * 4 - 1)
            d.line([(0, y), (24 * 4 - 1, y)], fill=tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,))
        d.rounded_rectangle((0, 0, 24 * 4 - 1, 23 * 4 - 1), radius=12, outline=border + (255,), width=4)
        mask = canvas(24 * 4, 23 * 4)
        ImageDraw.Draw(mask).rounded_rectangle((0, 0, 24 * 4 - 1, 23 * 4 - 1), radius=12, fill=WHITE)
        return Image.composite(big, canvas(24 * 4, 23 * 4), mask).resize((24, 23), Image.LANCZOS)
    save(q, "general/buttonBodyGreen.png", green_body((170, 225, 140), (95, 175, 70), (60, 130, 45)))
    save(q, "general/buttonBodyGreenH.png", green_body((195, 240, 165), (115, 195, 90), (50, 120, 40)))
    save(q, "general/buttonBodyGreenA.png", green_body((90, 165, 65), (150, 210, 125), (40, 100, 30)))


def import_window_pictures():
    q = "pictures"
    # Radio-button indicators, 12 x 12: a grey ring, filled green when checked.
    def radio(checked):
        def draw(d, w, h, k):
            d.ellipse((k, k, w - k, h - k), fill=WHITE, outline=(120, 120, 120, 255), width=k)
            if checked:
                d.ellipse((3.5 * k, 3.5 * k, w - 3.5 * k, h - 3.5 * k), fill=GREEN)
        return draw
    save(q, "general/radioButton.png", smooth(12, 12, radio(False)))
    save(q, "general/radioButtonC.png", smooth(12, 12, radio(True)))
    # The source picker's arrow under the header, 9 x 5, white.
    save(q, "general/buttonDownArrow.png", triangle(9, 5, "down", WHITE))
    # The album combo's and the date edit's buttons, 19 x 19: a small book and a calendar sheet.
    def book(hover):
        def draw(d, w, h, k):
            c = BLUE if hover else (110, 110, 110, 255)
            d.rectangle((5 * k, 4 * k, 14 * k, 15 * k), outline=c, width=k)
            d.line([(7 * k, 4 * k), (7 * k, 15 * k)], fill=c, width=k)
        return draw
    def sheet(hover):
        def draw(d, w, h, k):
            c = BLUE if hover else (110, 110, 110, 255)
            d.rectangle((4 * k, 5 * k, 15 * k, 15 * k), outline=c, width=k)
            d.rectangle((4 * k, 5 * k, 15 * k, 7 * k), fill=c)
        return draw
    save(q, "general/importBookIdle.png", smooth(19, 19, book(False)))
    save(q, "general/importBookHover.png", smooth(19, 19, book(True)))
    save(q, "general/importDateIdle.png", smooth(19, 19, sheet(False)))
    save(q, "general/importDateHover.png", smooth(19, 19, sheet(True)))
    # The help link's question mark, 16 x 16.
    def help_icon(d, w, h, k):
        d.ellipse((k, k, w - k, h - k), fill=(57, 156, 49, 255))
        d.text((5 * k, 2 * k), "?", fill=WHITE)
    save(q, "general/helpIcon.png", smooth(16, 16, help_icon, scale=1))
    # The settings' toggle, 9 x 9, in the green of the links.
    def pigtail(d, w, h, k):
        d.polygon([(1 * k, 2.5 * k), (8 * k, 2.5 * k), (4.5 * k, 7 * k)], fill=(57, 156, 49, 255))
    save(q, "paneTrees/headerPigtailImport.png", smooth(9, 9, pigtail))
    # The header's picture (70 x 38) and the import button's, 68 x 74 at rest and 78 x 85 hovered: a card
    # with an arrow into the catalogue.
    def load(glow):
        def draw(d, w, h, k):
            if glow:
                d.ellipse((2 * k, 2 * k, w - 2 * k, h - 2 * k), fill=(255, 240, 180, 110))
            d.rounded_rectangle((w * 0.2, h * 0.12, w * 0.8, h * 0.62), radius=3 * k, fill=WHITE,
                                outline=(90, 95, 100, 255), width=2 * k)
            d.polygon([(w * 0.35, h * 0.55), (w * 0.65, h * 0.55), (w * 0.5, h * 0.85)], fill=GREEN)
        return draw
    save(q, "import/iconTop.png", smooth(70, 38, load(False)))
    save(q, "import/iconLoad_small.png", smooth(68, 74, load(False)))
    save(q, "import/iconLoad.png", smooth(78, 85, load(True)))
    # The tool pane's corner (125 x 33) and background (84 high) in the header's green.
    green_top, green_bottom = (113, 200, 118), (91, 164, 80)
    corner = canvas(125, 33)
    ImageDraw.Draw(corner).rounded_rectangle((-12, -12, 124, 32), radius=14, fill=green_top + (255,))
    save(q, "panes/bottomPaneLeftImport.png", corner)
    light = tuple(int(v + (255 - v) * 0.82) for v in green_top)
    band = canvas(64, 84)
    band.paste(vgradient(64, 66, (255, 255, 255), light), (0, 0))
    band.paste(vgradient(64, 18, green_top, green_bottom), (0, 66))
    ImageDraw.Draw(band).line([(0, 66), (63, 66)], fill=(255, 255, 255, 255))
    save(q, "panes/bottomPaneBgImport.png", band)


def settings_pictures():
    q = "pictures"
    # The folder field's picture: a small folder left of the import folder's path.
    save(q, "general/lineEditImageBrowser.png", folder(16, 14, (250, 205, 90, 255), (220, 170, 50, 255)))
    # The folder lists' border image, sliced 3, 3, 3, 3: a grey line around a white body.
    body = canvas(9, 9, WHITE)
    d = ImageDraw.Draw(body)
    d.rectangle((0, 0, 8, 8), outline=(160, 160, 160, 255))
    d.rectangle((1, 1, 7, 7), outline=(225, 225, 225, 255))
    save(q, "general/lineEditBody.png", body)


# --- service client dialogs: the terms dialog's bird, service logo, bullets and the create button's caption --

def service_dialog_pictures():
    q = "pictures"

    # The bird at the terms dialog's bottom left: a blue swallow on a light branch, 150 x 110
    def bird(d, w, h, s):
        d.line((10 * s, 96 * s, 140 * s, 78 * s), fill=(205, 214, 222, 255), width=4 * s)
        d.ellipse((52 * s, 56 * s, 92 * s, 84 * s), fill=(0, 110, 180, 255))
        d.ellipse((82 * s, 48 * s, 104 * s, 68 * s), fill=(0, 110, 180, 255))
        d.polygon([(103 * s, 56 * s), (114 * s, 59 * s), (103 * s, 62 * s)], fill=ORANGE)
        d.ellipse((93 * s, 53 * s, 97 * s, 57 * s), fill=WHITE)
        d.polygon([(58 * s, 62 * s), (18 * s, 40 * s), (70 * s, 58 * s)], fill=(0, 150, 230, 255))
        d.polygon([(54 * s, 74 * s), (14 * s, 88 * s), (26 * s, 76 * s), (8 * s, 70 * s)], fill=(0, 90, 150, 255))
        d.ellipse((62 * s, 66 * s, 86 * s, 82 * s), fill=(240, 244, 248, 255))
    save(q, "general/birdImg.png", smooth(150, 110, bird))

    # The service's logo column, 134 x 120: a camera shutter ring over the service's name
    def logo(d, w, h, s):
        cx, cy, r = 67 * s, 48 * s, 38 * s
        d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=(0, 150, 230, 255))
        d.ellipse((cx - 24 * s, cy - 24 * s, cx + 24 * s, cy + 24 * s), fill=WHITE)
        d.ellipse((cx - 15 * s, cy - 15 * s, cx + 15 * s, cy + 15 * s), fill=(0, 110, 180, 255))
        d.ellipse((cx - 8 * s, cy - 12 * s, cx - 1 * s, cy - 5 * s), fill=(255, 255, 255, 200))
    img = smooth(134, 120, logo)
    name = caption("Имзел", 20, (0, 110, 180, 255))
    img.alpha_composite(name, ((134 - name.width) // 2, 94))
    save(q, "general/tarvikImzel.png", img)

    # The offer list's bullet, 16 x 16: a small tick in an orange disc
    def grip(d, w, h, s):
        d.ellipse((2 * s, 2 * s, 14 * s, 14 * s), fill=ORANGE)
        d.line((5 * s, 8 * s, 7 * s, 11 * s, 11 * s, 5 * s), fill=WHITE, width=2 * s)
    save(q, "general/tabGrip.png", smooth(16, 16, grip))

    save(q, "general/welcomeButtonTextCreate.png", caption("Создать страницу", 15, (52, 56, 60, 255)))


# --- creative filters -----------------------------------------------------------------------------------
# Each filter draws its pictures in a function of its own, listed in CREATIVE; all go into creative.qrc.

def creative_colour_buttons(q):
    # The gloss laid over the colour swatches of the textures, frames and text panels (12 px wide
    # buttons): a light sheen fading down to clear, then a soft shade towards the bottom edge.
    w, h = 12, 24
    img = canvas(w, h)
    px = img.load()
    for y in range(h):
        if y < h // 2:
            a = int(150 * (1 - y / (h / 2.0)) ** 1.5)
            c = (255, 255, 255, a)
        else:
            a = int(90 * ((y - h / 2.0) / (h / 2.0)) ** 2)
            c = (0, 0, 0, a)
        for x in range(w):
            edge = 40 if x in (0, w - 1) else 0
            px[x, y] = (c[0], c[1], c[2], min(255, c[3] + edge))
    save(q, "general/colorButtonShader.png", img)


def creative_text_swatch(q):
    # The text colour swatch's shading: a light top-left sheen and a dark bottom-right rim over the
    # button's own background colour, so that any colour reads as a small raised tile.
    img = canvas(24, 24)
    d = ImageDraw.Draw(img)
    for i in range(10):
        d.line([(2, 2 + i), (2 + 9 - i, 2)], fill=(255, 255, 255, 90 - 8 * i))
    d.rectangle((1, 1, 22, 22), outline=(0, 0, 0, 110))
    d.line([(2, 22), (22, 22)], fill=(0, 0, 0, 70))
    d.line([(22, 2), (22, 22)], fill=(0, 0, 0, 70))
    save(q, "general/colorButtonShaderText.png", img)


def old_photo_scratches(q):
    # The old-photo overlay, laid over the picture in soft-light mode: a dark ground (soft light darkens by
    # how far the overlay is below mid grey, so the ground stays well above black to keep the print
    # readable) with light vertical scratches, curled hairs and dust.
    rnd = random.Random(1018)
    w, h = 1466, 1155
    img = Image.new("RGB", (w, h), (100, 98, 94))
    d = ImageDraw.Draw(img)
    # Uneven ageing: large soft blotches a little lighter or darker than the ground.
    for _ in range(40):
        x, y, r = rnd.randint(0, w), rnd.randint(0, h), rnd.randint(60, 260)
        v = rnd.randint(80, 120)
        d.ellipse((x - r, y - r, x + r, y + r), fill=(v, v - 2, v - 4))
    img = img.filter(ImageFilter.GaussianBlur(60))
    d = ImageDraw.Draw(img)
    # Long scratches running down the print, slightly wavering.
    for _ in range(28):
        x = rnd.uniform(0, w)
        y0 = rnd.uniform(-50, h * 0.6)
        length = rnd.uniform(h * 0.2, h * 1.1)
        v = rnd.randint(170, 245)
        points = []
        for k in range(40):
            t = k / 39.0
            points.append((x + math.sin(t * 5 + x) * rnd.uniform(0, 2.5), y0 + t * length))
            x += rnd.uniform(-0.8, 0.8)
        d.line(points, fill=(v, v, v - 10), width=rnd.choice((1, 1, 1, 2)))
    # Short nicks in every direction.
    for _ in range(160):
        x, y = rnd.uniform(0, w), rnd.uniform(0, h)
        a = rnd.uniform(0, math.pi)
        l = rnd.uniform(4, 40)
        v = rnd.randint(110, 220)
        d.line((x, y, x + math.cos(a) * l, y + math.sin(a) * l), fill=(v, v, v - 8), width=1)
    # Hairs: thin curls.
    for _ in range(14):
        cx, cy = rnd.uniform(0, w), rnd.uniform(0, h)
        r = rnd.uniform(15, 70)
        a0 = rnd.uniform(0, 2 * math.pi)
        v = rnd.randint(140, 230)
        pts = [(cx + math.cos(a0 + t * 0.09) * r * (1 + t * 0.01), cy + math.sin(a0 + t * 0.07) * r)
               for t in range(rnd.randint(30, 70))]
        d.line(pts, fill=(v, v, v - 10), width=1)
    # Dust specks, most tiny, a few larger.
    for _ in range(900):
        x, y = rnd.uniform(0, w), rnd.uniform(0, h)
        r = rnd.choice((0.6, 0.8, 1, 1, 1.5, 2, 3))
        v = rnd.randint(120, 255)
        d.ellipse((x - r, y - r, x + r, y + r), fill=(v, v, v - 6))
    save(q, "filters/old_photo.jpg", img)


def texture_patterns(q):
    # The textures filter's ten patterns, opaque RGB at the sizes its table names. The filter makes a stencil
    # of the dark parts (alpha 255 - luma), so each is light with darker threads, veins or lines, and each
    # is periodic in its own size so that the tiles meet without a seam.
    def grey(v):
        v = max(0, min(255, int(round(v))))
        return (v, v, v)

    def fill(w, h, value):
        img = Image.new("RGB", (w, h))
        px = img.load()
        for y in range(h):
            for x in range(w):
                px[x, y] = grey(value(x, y))
        return img

    def wave(w, h, terms):
        # A sum of sines with whole periods over the tile: seamless by construction.
        def value(x, y):
            return sum(a * math.sin(2 * math.pi * (fx * x / w + fy * y / h) + ph) for a, fx, fy, ph in terms)
        return value

    rnd = random.Random(1021)

    # 1 "Шотландка" 34 x 34: a tartan sett, bands of three greys crossing in a twill.
    bands = [(0, 6, 70), (6, 2, 200), (8, 8, 150), (16, 3, 40), (19, 9, 175), (28, 2, 90), (30, 4, 215)]
    def sett(i):
        for start, width, v in bands:
            if start <= i < start + width:
                return v
        return 235
    def tartan(x, y):
        return sett(x) if (x + y) % 2 == 0 else sett(y)
    save(q, "textures/pattern_1.png", fill(34, 34, tartan))

    # 2 "Твид" 17 x 17: a diagonal twill with flecks.
    flecks = {(rnd.randrange(17), rnd.randrange(17)): rnd.randint(60, 140) for _ in range(14)}
    def tweed(x, y):
        v = 215 if (x + 2 * y) % 17 % 4 < 2 else 165
        return flecks.get((x, y), v)
    save(q, "textures/pattern_2.png", fill(17, 17, tweed))

    # 3 "Мрамор" 334 x 185: veins of a marble slab, a turbulent periodic wave.
    turb = wave(334, 185, [(1.8, 3, 1, 0.3), (1.1, 2, 3, 1.7), (0.7, 7, 2, 2.9), (0.45, 5, 6, 4.1), (0.3, 11, 9, 0.8)])
    def marble(x, y):
        t = math.sin(2 * math.pi * (2 * x / 334 + 1 * y / 185) + turb(x, y))
        vein = abs(t) ** 0.35
        return 120 + 130 * vein + 6 * math.sin(2 * math.pi * (9 * x / 334 + 13 * y / 185))
    save(q, "textures/pattern_3.png", fill(334, 185, marble))

    # 4 "Скорлупа" 220 x 125: an eggshell's crackle, the edges of cells on a torus.
    w, h = 220, 125
    seeds = [(rnd.uniform(0, w), rnd.uniform(0, h)) for _ in range(36)]
    def crackle(x, y):
        d = []
        for sx, sy in seeds:
            dx = min(abs(x - sx), w - abs(x - sx))
            dy = min(abs(y - sy), h - abs(y - sy))
            d.append(math.hypot(dx, dy))
        d.sort()
        edge = d[1] - d[0]
        return 235 - 170 * max(0.0, 1 - edge / 2.2) - 10 * (d[0] / 30.0)
    save(q, "textures/pattern_4.png", fill(w, h, crackle))

    # 5 "Сетка" 10 x 8: a fine square grid, a dark line on the first column and row.
    save(q, "textures/pattern_5.png", fill(10, 8, lambda x, y: 40 if x == 0 or y == 0 else 240))

    # 6 "Холст" 95 x 95: canvas, 19 threads each way, each thread a little uneven.
    warp = [rnd.randint(-25, 25) for _ in range(19)]
    weft = [rnd.randint(-25, 25) for _ in range(19)]
    def canvas_weave(x, y):
        i, j = x // 5, y // 5
        over = (i + j) % 2 == 0
        along = x % 5 if over else y % 5
        v = (175 + warp[i]) if over else (190 + weft[j])
        return v - 45 * (along in (0, 4))
    save(q, "textures/pattern_6.png", fill(95, 95, canvas_weave))

    # 7 "Рогожка" 6 x 6: a basket weave of three-pixel blocks, alternately across and along.
    def burlap(x, y):
        across = ((x // 3) + (y // 3)) % 2 == 0
        return 70 if (y % 3 == 2 if across else x % 3 == 2) else 210
    save(q, "textures/pattern_7.png", fill(6, 6, burlap))

    # 8 "Полотно" 11 x 11: linen, a plain weave of fine crossing threads.
    def linen(x, y):
        v = 225
        if x % 11 in (0, 5):
            v -= 60
        if y % 11 in (0, 6):
            v -= 60
        return v + (15 if (x + y) % 2 else 0)
    save(q, "textures/pattern_8.png", fill(11, 11, linen))

    # 9 "Рабица" 49 x 48: a chain-link mesh, a diamond touching the middle of every edge.
    def chain(x, y):
        u = abs(2.0 * (x + 0.5) / 49 - 1)
        v = abs(2.0 * (y + 0.5) / 48 - 1)
        dist = abs(u + v - 1) * 24
        return 245 - 200 * max(0.0, 1 - dist / 1.6)
    save(q, "textures/pattern_9.png", fill(49, 48, chain))

    # 10 "Кирпичи" 8 x 8: bricks in running bond, the mortar black (all colour) and the bricks white (clear).
    def bricks(x, y):
        if y % 4 == 0:
            return 0
        return 0 if x == (0 if y < 4 else 4) else 255
    save(q, "textures/pattern_10.png", fill(8, 8, bricks))


def soft_focus_marker(q):
    # The soft focus's marker and cursor, 23 x 23: a one-pixel dark grey cross through the centre dot with a
    # gap of two pixels on each side of the dot, outlined in white (alpha 179 beside a dark pixel, 105 on
    # its corners), so that it reads on light and dark parts alike and marks the point exactly.
    n, c = 23, 11
    dark = {(c, c)}
    for i in list(range(1, c - 2)) + list(range(c + 3, n - 1)):
        dark.add((i, c))
        dark.add((c, i))
    img = canvas(n, n)
    px = img.load()
    for y in range(n):
        for x in range(n):
            if (x, y) in dark:
                px[x, y] = (89, 89, 89, 255)
            elif any((x + dx, y + dy) in dark for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                px[x, y] = (255, 255, 255, 179)
            elif any((x + dx, y + dy) in dark for dx, dy in ((1, 1), (-1, 1), (1, -1), (-1, -1))):
                px[x, y] = (255, 255, 255, 105)
    save(q, "filters/focus.png", img)


def frame_pictures(q):
    # The frames filter's 47 frame pictures, 800 x 600 RGBA ("13_10" 801 x 601), each with a fully clear
    # window at its row's rectangle; outside it the frame, here and there see-through, so that the picture
    # shows through those parts too. Variants are coloured by their swatch colour.
    def rgb(text):
        return tuple(int(v) for v in text[4:-1].split(",")) + (255,)

    def shade(c, k):
        return tuple(max(0, min(255, int(v * k))) for v in c[:3]) + (c[3],)

    def clear_window(img, win):
        left, top, width, height = win
        ImageDraw.Draw(img).rectangle((left, top, left + width - 1, top + height - 1), fill=CLEAR)

    def border(img, win, colour, rim=None):
        d = ImageDraw.Draw(img)
        w, h = img.size
        d.rectangle((0, 0, w - 1, h - 1), fill=colour)
        left, top, width, height = win
        if rim:
            d.rectangle((left - 6, top - 6, left + width + 5, top + height + 5), fill=rim)
        return d

    def star_points(cx, cy, r, k=5, inner=0.45, turn=-math.pi / 2):
        pts = []
        for i in range(2 * k):
            a = turn + i * math.pi / k
            rr = r if i % 2 == 0 else r * inner
            pts.append((cx + math.cos(a) * rr, cy + math.sin(a) * rr))
        return pts

    def film(win):
        img = canvas(800, 600)
        d = border(img, win, (18, 18, 20, 255), (40, 40, 44, 255))
        for x in range(10, 800, 40):
            for y0 in (22, 600 - 22 - 26):
                d.rounded_rectangle((x, y0, x + 22, y0 + 26), radius=4, fill=CLEAR)
        for i, x in enumerate(range(120, 720, 150)):
            d.text((x, 522), "%d" % (i + 12), fill=(230, 160, 40, 255))
        return img

    def manager(win):
        img = canvas(800, 600)
        d = border(img, win, (92, 60, 38, 255), (150, 112, 70, 255))
        for i in range(0, 74, 6):
            d.rectangle((i, i, 799 - i, 599 - i), outline=shade((92, 60, 38, 255), 0.8 + (i % 12) / 30.0))
        d.rectangle((20, 20, 779, 579), outline=(215, 180, 110, 255), width=3)
        return img

    def bee(win, c):
        img = canvas(800, 600)
        d = border(img, win, c, shade(c, 0.7))
        # Honeycomb, the cells half see-through.
        r = 14
        for row in range(-1, 26):
            for col in range(-1, 34):
                cx = col * r * 1.75 + (row % 2) * r * 0.87
                cy = row * r * 1.5
                pts = [(cx + math.cos(math.pi / 6 + k * math.pi / 3) * (r - 2), cy + math.sin(math.pi / 6 + k * math.pi / 3) * (r - 2)) for k in range(6)]
                d.polygon(pts, fill=shade(c, 1.15)[:3] + (150,))
        # A bee in the top-left corner only, so that a turned frame shows where that corner went.
        d.ellipse((6, 4, 40, 28), fill=(30, 25, 10, 255))
        for x in (14, 24):
            d.rectangle((x, 6, x + 4, 26), fill=(250, 210, 20, 255))
        d.ellipse((12, -6, 28, 8), fill=(230, 240, 255, 200))
        return img

    def yorick(win, c):
        img = canvas(800, 600)
        d = border(img, win, c, shade(c, 0.6))
        for cx, cy in ((20, 17), (780, 17), (20, 583), (780, 583), (400, 16), (400, 584)):
            d.ellipse((cx - 12, cy - 13, cx + 12, cy + 9), fill=(245, 240, 225, 255))
            d.rectangle((cx - 7, cy + 4, cx + 7, cy + 13), fill=(245, 240, 225, 255))
            d.ellipse((cx - 8, cy - 6, cx - 2, cy), fill=(20, 20, 20, 255))
            d.ellipse((cx + 2, cy - 6, cx + 8, cy), fill=(20, 20, 20, 255))
        return img

    def hearts(win, c):
        img = canvas(800, 600)
        d = border(img, win, c, shade(c, 0.75))
        def heart(cx, cy, r, fill):
            d.ellipse((cx - r, cy - r, cx, cy), fill=fill)
            d.ellipse((cx, cy - r, cx + r, cy), fill=fill)
            d.polygon([(cx - r, cy - r / 2), (cx + r, cy - r / 2), (cx, cy + r)], fill=fill)
        for x in range(20, 800, 44):
            heart(x, 18, 11, (220, 30, 60, 255))
            heart(x + 22, 584, 11, (220, 30, 60, 255))
        for y in range(60, 560, 44):
            heart(20, y, 10, (250, 250, 250, 190))
            heart(780, y, 10, (250, 250, 250, 190))
        return img

    def daisies(win, c):
        img = canvas(800, 600)
        d = border(img, win, c, (255, 255, 255, 255))
        def daisy(cx, cy, r):
            for k in range(10):
                a = k * math.pi / 5
                px, py = cx + math.cos(a) * r * 0.7, cy + math.sin(a) * r * 0.7
                d.ellipse((px - r * 0.35, py - r * 0.35, px + r * 0.35, py + r * 0.35), fill=(255, 255, 255, 255))
            d.ellipse((cx - r * 0.35, cy - r * 0.35, cx + r * 0.35, cy + r * 0.35), fill=(250, 200, 30, 255))
        for x in range(18, 800, 40):
            daisy(x, 16, 14)
            daisy(x + 20, 584, 14)
        for y in range(56, 560, 40):
            daisy(20, y, 14)
            daisy(780, y, 14)
        return img

    def kvn(win, c):
        img = canvas(800, 600)
        d = border(img, win, c, (255, 255, 255, 255))
        left, top, width, height = win
        # Rays from the window's corners, half see-through.
        for k in range(24):
            a = k * math.pi / 12
            d.line((400, 300, 400 + math.cos(a) * 700, 300 + math.sin(a) * 700), fill=shade(c, 1.3)[:3] + (140,), width=14)
        for x, y in ((47, 42), (752, 42), (47, 557), (752, 557)):
            d.polygon(star_points(x, y, 30), fill=(255, 220, 40, 255))
        return img

    def starfall(win, c):
        img = canvas(800, 600)
        d = border(img, win, c, shade(c, 0.7))
        rnd = random.Random(1023)
        for _ in range(70):
            x, y = rnd.uniform(0, 800), rnd.uniform(0, 600)
            r = rnd.uniform(5, 12)
            d.line((x, y, x - 3 * r, y - 2 * r), fill=(255, 255, 255, 120), width=2)
            d.polygon(star_points(x, y, r), fill=(255, 245, 180, 255))
        return img

    def sixteen(win, c):
        img = canvas(800, 600)
        d = border(img, win, c, shade(c, 0.8))
        rnd = random.Random(16)
        for _ in range(90):
            x, y = rnd.uniform(0, 800), rnd.uniform(0, 600)
            r = rnd.uniform(4, 10)
            tone = rnd.choice(((255, 255, 255), (255, 230, 90), (120, 220, 255), (255, 140, 200)))
            d.ellipse((x - r, y - r * 1.2, x + r, y + r * 1.2), fill=tone + (230,))
        return img

    def hero(win, c):
        img = canvas(800, 600)
        d = border(img, win, c, (250, 215, 80, 255))
        for i in range(0, 1400, 36):
            d.line((i, 0, i - 600, 600), fill=shade(c, 0.75), width=12)
        for x, y in ((18, 16), (782, 16), (18, 584), (782, 584)):
            d.polygon(star_points(x, y, 15), fill=(250, 215, 80, 255))
        return img

    def album(win):
        img = canvas(800, 600)
        d = border(img, win, (236, 228, 208, 255))
        for y in range(0, 600, 4):
            d.line((0, y, 799, y), fill=(228, 219, 196, 255))
        left, top, width, height = win
        right, bottom = left + width - 1, top + height - 1
        # Photo corners at the window's corners (the window itself is cleared afterwards).
        for (x, y, sx, sy) in ((left, top, 1, 1), (right, top, -1, 1), (left, bottom, 1, -1), (right, bottom, -1, -1)):
            d.polygon([(x - sx * 10, y - sy * 10), (x + sx * 44, y - sy * 10), (x - sx * 10, y + sy * 44)], fill=(40, 40, 40, 255))
        return img

    def album2(win):
        # The window is the whole picture: only the corners' ornaments are laid over it.
        img = canvas(800, 600)
        d = ImageDraw.Draw(img)
        for (x, y, sx, sy) in ((0, 0, 1, 1), (799, 0, -1, 1), (0, 599, 1, -1), (799, 599, -1, -1)):
            d.polygon([(x, y), (x + sx * 90, y), (x, y + sy * 90)], fill=(120, 20, 40, 230))
            d.line((x + sx * 100, y, x, y + sy * 100), fill=(230, 190, 90, 255), width=4)
        return img

    def stripes(win, c, size=(800, 600)):
        img = canvas(*size)
        d = ImageDraw.Draw(img)
        w, h = size
        for i in range(0, 22, 2):
            tone = c if (i // 2) % 2 == 0 else shade(c, 0.8 if sum(c[:3]) > 120 else 3)
            d.rectangle((i, i, w - 1 - i, h - 1 - i), outline=tone, width=2)
        return img

    colours = {
        3: ["rgb(255, 210, 1)", "rgb(245, 89, 23)", "rgb(163, 2, 38)", "rgb(244, 104, 16)"],
        4: ["rgb(255, 235, 72)", "rgb(255, 255, 255)", "rgb(205, 122, 244)", "rgb(27, 27, 27)"],
        5: ["rgb(254, 191, 166)", "rgb(165, 76, 203)", "rgb(143, 6, 40)", "rgb(201, 248, 79)"],
        6: ["rgb(39, 169, 215)", "rgb(152, 201, 52)", "rgb(249, 201, 64)", "rgb(255, 203, 194)"],
        7: ["rgb(37, 165, 211)", "rgb(122, 6, 18)", "rgb(36, 209, 89)", "rgb(251, 216, 82)"],
        8: ["rgb(251, 145, 51)", "rgb(111, 46, 110)", "rgb(163, 0, 29)", "rgb(255, 211, 158)"],
        9: ["rgb(254, 172, 169)", "rgb(230, 168, 251)", "rgb(189, 29, 56)", "rgb(142, 46, 183)"],
        10: ["rgb(10, 158, 59)", "rgb(14, 115, 165)", "rgb(52, 53, 56)", "rgb(90, 136, 21)", "rgb(188, 39, 57)"],
        13: ["rgb(0, 0, 0)", "rgb(76, 76, 76)", "rgb(204, 204, 204)", "rgb(245, 223, 171)", "rgb(185, 245, 171)",
             "rgb(171, 211, 245)", "rgb(235, 171, 245)", "rgb(245, 171, 171)", "rgb(171, 245, 222)",
             "rgb(255, 255, 255)"],
    }
    windows = {1: (90, 80, 628, 430), 2: (74, 74, 652, 450), 3: (42, 35, 717, 530), 4: (40, 33, 760, 565),
               5: (41, 34, 759, 565), 6: (41, 32, 758, 563), 7: (95, 84, 707, 515), 8: (40, 33, 720, 533),
               9: (33, 33, 732, 534), 10: (34, 32, 728, 534), 11: (154, 144, 490, 322), 12: (0, 0, 800, 600),
               13: (21, 21, 760, 558)}
    drawn = {3: bee, 4: yorick, 5: hearts, 6: daisies, 7: kvn, 8: starfall, 9: sixteen, 10: hero, 13: stripes}

    img = film(windows[1])
    clear_window(img, windows[1])
    save(q, "frames/1.png", img)
    img = manager(windows[2])
    clear_window(img, windows[2])
    save(q, "frames/2.png", img)
    img = album(windows[11])
    clear_window(img, windows[11])
    save(q, "frames/11.png", img)
    save(q, "frames/12.png", album2(windows[12]))
    for row, draw in sorted(drawn.items()):
        for v, text in enumerate(colours[row], 1):
            size = (801, 601) if (row, v) == (13, 10) else (800, 600)
            img = draw(windows[row], rgb(text)) if row != 13 else draw(windows[row], rgb(text), size)
            clear_window(img, windows[row])
            save(q, "frames/%d_%d.png" % (row, v), img)

CREATIVE = [creative_colour_buttons, creative_text_swatch, old_photo_scratches, texture_patterns,
            soft_focus_marker, frame_pictures]


def creative_pictures():
    for draw in CREATIVE:
        draw("creative")


def export_pictures():
    q = "pictures"
    blue_top, blue_bottom = (109, 168, 244), (113, 144, 196)
    # The upload button, 68 x 74 at rest and 78 x 85 hovered: a card with an arrow up to the service.
    def upload(glow):
        def draw(d, w, h, k):
            if glow:
                d.ellipse((2 * k, 2 * k, w - 2 * k, h - 2 * k), fill=(200, 225, 255, 120))
            d.rounded_rectangle((w * 0.2, h * 0.38, w * 0.8, h * 0.86), radius=3 * k, fill=WHITE,
                                outline=(90, 95, 100, 255), width=2 * k)
            d.polygon([(w * 0.33, h * 0.42), (w * 0.67, h * 0.42), (w * 0.5, h * 0.12)], fill=BLUE)
            d.rectangle((w * 0.44, h * 0.4, w * 0.56, h * 0.6), fill=BLUE)
        return draw
    save(q, "integration/iconLoad_small.png", smooth(68, 74, upload(False)))
    save(q, "integration/iconUpload.png", smooth(78, 85, upload(True)))
    # The slider's handle, 6 x 16: plain, hovered and pressed.
    for suffix, fill in (("", (235, 238, 242, 255)), ("H", (255, 255, 255, 255)), ("A", (200, 210, 225, 255))):
        def handle(d, w, h, k, fill=fill):
            d.rounded_rectangle((0, 0, w - 1, h - 1), radius=2 * k, fill=fill, outline=(90, 100, 115, 255), width=k)
        save(q, "general/sliderHandle%s.png" % suffix, smooth(6, 16, handle))
    # The combo boxes' border image, sliced 8 on every side: a light body with a grey rim, blue when focused.
    for suffix, rim in (("", (160, 160, 160, 255)), ("F", (90, 150, 220, 255))):
        body = canvas(40, 23)
        d = ImageDraw.Draw(body)
        d.rounded_rectangle((0, 0, 39, 22), radius=3, fill=WHITE, outline=rim)
        body.paste(vgradient(38, 10, (255, 255, 255), (238, 240, 243)), (1, 12))
        d.rounded_rectangle((0, 0, 39, 22), radius=3, outline=rim)
        save(q, "general/comboBoxBody%s.png" % suffix, body)
    # The export frame's bottom pane: a 125 x 33 corner and an 84-pixel-high background in the header's blue.
    corner = canvas(125, 33)
    ImageDraw.Draw(corner).rounded_rectangle((-12, -12, 124, 32), radius=14, fill=blue_bottom + (255,))
    save(q, "panes/bottomPaneLeftExport.png", corner)
    light = tuple(int(v + (255 - v) * 0.82) for v in blue_bottom)
    band = canvas(64, 84)
    band.paste(vgradient(64, 66, (255, 255, 255), light), (0, 0))
    band.paste(vgradient(64, 18, blue_bottom, blue_top), (0, 66))
    ImageDraw.Draw(band).line([(0, 66), (63, 66)], fill=(255, 255, 255, 255))
    save(q, "panes/bottomPaneBgExport.png", band)
    # The archive list's copy button, 16 x 16: two sheets, the front one with a chain link.
    def copy_url(d, w, h, k):
        d.rectangle((1 * k, 1 * k, 10 * k, 11 * k), fill=WHITE, outline=(120, 120, 120, 255), width=k)
        d.rectangle((5 * k, 4 * k, 14 * k, 14 * k), fill=WHITE, outline=(70, 110, 170, 255), width=k)
        d.ellipse((6.5 * k, 7 * k, 10.5 * k, 11 * k), outline=BLUE, width=k)
        d.ellipse((9 * k, 7 * k, 13 * k, 11 * k), outline=BLUE, width=k)
    save(q, "general/copyurl.png", smooth(16, 16, copy_url))
    # The archive frame's header picture, 41 x 38: a box of pictures under a cloud.
    def archive_icon(d, w, h, k):
        d.ellipse((8 * k, 3 * k, 26 * k, 17 * k), fill=WHITE)
        d.ellipse((18 * k, 6 * k, 34 * k, 18 * k), fill=WHITE)
        d.rounded_rectangle((7 * k, 16 * k, 34 * k, 34 * k), radius=2 * k, fill=(250, 205, 90, 255),
                            outline=(150, 110, 40, 255), width=k)
        d.rectangle((16 * k, 16 * k, 25 * k, 21 * k), fill=(150, 110, 40, 255))
    save(q, "panes/icon_pelto_archive.png", smooth(41, 38, archive_icon))


def write_qrc():
    for name, files in written.items():
        with open(os.path.join(HERE, name + ".qrc"), "w") as f:
            f.write("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n")
            for rel in sorted(files):
                f.write("    <file>%s</file>\n" % rel)
            f.write("</qresource>\n</RCC>\n")


if __name__ == "__main__":
    interface_pictures()
    welcome_pictures()
    tray_icons()
    masks()
    browser_pictures()
    print_pictures()
    import_pictures()
    slideshow_pictures()
    slideshow_panel_pictures()
    editor_pictures()
    settings_pictures()
    import_window_pictures()
    service_dialog_pictures()
    creative_pictures()
    export_pictures()
    write_qrc()
