// Placement of the main window's objects from the client area's size.
#include "display/layout_pkg.h"

#include <algorithm>

namespace layout_pkg {

namespace {

using namespace common_types;

window::Rect version_rect;

// Margins of the layout, in pixels.
constexpr int32_t EDGE = 15;        // left and top edges, bottom edge of the exit button
constexpr int32_t RIGHT_EDGE = 12;  // right edge of the right-hand buttons

// a beside b: its left edge gap pixels right of b, top edges aligned (or bottom
// edges when top is false).
void Right_of(Box& a, const Box& b, int32_t gap, bool top) {
  a.x = b.x + b.width + gap;
  a.y = top ? b.y : b.y + b.height - a.height;
}
void Left_of(Box& a, const Box& b, int32_t gap, bool top) {
  a.x = b.x - a.width - gap;
  a.y = top ? b.y : b.y + b.height - a.height;
}
void Below(Box& a, const Box& b, int32_t gap) {
  a.x = b.x;
  a.y = b.y + b.height + gap;
}
void Above(Box& a, const Box& b, int32_t gap) {
  a.x = b.x;
  a.y = b.y - a.height - gap;
}
void Centre_on(Box& a, const Box& b) {
  a.x = b.x + (b.width - a.width) / 2;
}
int32_t Bottom(const Box& b) {
  return b.y + b.height;
}

}  // namespace

void Place_geometry(Geometry& g, int32_t cw, int32_t ch) {
  if (cw <= 0 || ch <= 0) {
    return;
  }
  Box& fader = g[FADER_ID];
  Box& volume = g[VOLUME_ID];
  Box& spectre = g[SPECTRE_ID];
  Box& pitch = g[PITCH_ID];
  Box& nom = g[NOM_ID];
  Box& oct = g[OCT_ID];
  Box& freq = g[FREQ_ID];
  Box& aide = g[AIDE_ID];
  Box& param = g[PARAM_ID];
  Box& site = g[GOTO_SITE_ID];
  Box& options = g[OPTIONS_ID];
  Box& zoom_plus = g[ZOOM_PLUS_ID];
  Box& zoom_moins = g[ZOOM_MOINS_ID];
  Box& scroll_plus = g[SCROLL_PLUS_ID];
  Box& scroll_moins = g[SCROLL_MOINS_ID];
  Box& sortie = g[SORTIE_ID];
  Box& texte = g[TEXTE_ID];
  Box& decal_moins = g[DECAL_MOINS_ID];
  Box& decal_plus = g[DECAL_PLUS_ID];
  Box& lab_decal = g[LAB_DECAL_ID];
  Box& trans_moins = g[TRANS_MOINS_ID];
  Box& trans_plus = g[TRANS_PLUS_ID];
  Box& lab_trans = g[LAB_TRANS_ID];
  Box& compteur = g[COMPTEUR_ID];
  Box& stop = g[STOP_ID];
  Box& play = g[PLAY_ID];
  Box& pause = g[PAUSE_ID];
  Box& load = g[LOAD_ID];
  Box& nom_fic = g[NOM_FIC_ID];
  Box& horiz_plus = g[HORIZ_PLUS_ID];
  Box& horiz_moins = g[HORIZ_MOINS_ID];
  Box& lift_h = g[ASCENSEUR_H_ID];
  Box& lift_v = g[ASCENSEUR_V_ID];
  Box& freeze = g[FREEZE_ID];
  Box& clear = g[CLEAR_ID];
  Box& rec = g[REC_ID];
  Box& mesures = g[MESURES_ID];
  Box& score = g[SCORE_ID];
  Box& tempo_plus = g[TEMPO_PLUS_ID];
  Box& tempo_moins = g[TEMPO_MOINS_ID];
  Box& lab_tempo = g[LAB_TEMPO_ID];

  // Top band, left: microphone level, level bar, spectrum and the pitch
  // read-outs, with the version label under the note name.
  fader.x = EDGE;
  fader.y = EDGE;
  Right_of(volume, fader, 3, true);
  Right_of(spectre, volume, 5, true);
  Right_of(pitch, spectre, 5, true);
  Below(nom, pitch, 5);
  Right_of(oct, nom, 3, true);
  Right_of(freq, pitch, 3, true);
  version_rect.left = nom.x;
  version_rect.top = Bottom(nom) + 5;
  version_rect.right = version_rect.left + 120;
  version_rect.bottom = version_rect.top + 24;

  // Top band, right: the command buttons.
  aide.x = cw - RIGHT_EDGE - aide.width;
  aide.y = EDGE;
  Left_of(param, aide, 3, true);
  Below(site, aide, 3);
  Left_of(options, site, 3, true);

  const int32_t top_band_bottom =
      std::max({fader.height + EDGE, Bottom(volume), Bottom(spectre), Bottom(pitch), Bottom(nom),
                Bottom(oct), Bottom(freq), Bottom(param), Bottom(site), aide.height + EDGE});

  // Right column: zoom and vertical scroll.
  zoom_plus.x = std::max(cw - RIGHT_EDGE - zoom_plus.width, 0);
  zoom_plus.y = top_band_bottom + 5;
  Below(zoom_moins, zoom_plus, 3);
  Below(scroll_plus, zoom_moins, 5);

  // Bottom band from the right: exit, lyrics, the octave-offset and
  // transposition columns, the counter and the transport buttons.
  sortie.x = std::max(cw - sortie.width - RIGHT_EDGE, 0);
  sortie.y = std::max(ch - sortie.height - EDGE, 0);
  Left_of(texte, sortie, 5, false);
  const int32_t column = std::max(decal_moins.width, lab_decal.width);
  Left_of(decal_moins, texte, (column - decal_moins.width) / 2 + 5, false);
  Above(lab_decal, decal_moins, 2);
  Centre_on(lab_decal, decal_moins);
  Above(decal_plus, lab_decal, 2);
  Centre_on(decal_plus, lab_decal);
  Left_of(trans_moins, decal_moins, column + 5 - trans_moins.width, false);
  Above(lab_trans, trans_moins, 2);
  Centre_on(lab_trans, trans_moins);
  Above(trans_plus, lab_trans, 2);
  Centre_on(trans_plus, lab_trans);
  Left_of(compteur, trans_moins, (column - trans_moins.width) / 2 + 3, false);
  Left_of(stop, compteur, 3, false);
  Left_of(play, stop, 3, true);
  Left_of(pause, play, 3, true);
  Left_of(load, pause, 3, true);
  Above(nom_fic, load, 3);
  nom_fic.width = std::max(compteur.x - nom_fic.x - 3, 0);
  const int32_t bottom_band_top =
      std::min({decal_plus.y, texte.y, trans_plus.y, compteur.y, stop.y, nom_fic.y});

  // Bottom band from the left: horizontal zoom, the history lift, freeze,
  // delete and record.
  horiz_plus.x = EDGE;
  horiz_plus.y = bottom_band_top;
  Right_of(horiz_moins, horiz_plus, 3, true);
  Right_of(lift_h, horiz_moins, 3, true);
  lift_h.y = horiz_moins.y + (horiz_moins.height - lift_h.height) / 2;
  lift_h.width = std::max(texte.x - lift_h.x - 3, 0);
  Below(freeze, horiz_plus, 2);
  Right_of(clear, freeze, 3, true);
  Below(rec, freeze, 2);

  // The pace column in the free space between delete and load, its buttons
  // on the transposition's rows, so that no other object moves.
  Above(lab_tempo, trans_moins, 2);
  lab_tempo.x = (clear.x + clear.width + load.x - lab_tempo.width) / 2;
  tempo_moins.y = trans_moins.y;
  Centre_on(tempo_moins, lab_tempo);
  Above(tempo_plus, lab_tempo, 2);
  Centre_on(tempo_plus, lab_tempo);

  // Middle: the measure strip above the bottom band and the score above it,
  // sharing one x and one width so that they share the time axis.
  mesures.x = EDGE;
  mesures.y = std::max(std::min(bottom_band_top, lift_h.y) - mesures.height - 2, 0);
  mesures.width = std::max(zoom_plus.x - EDGE - 3, 0);
  score.x = EDGE;
  score.y = zoom_plus.y;
  score.width = std::max(zoom_plus.x - EDGE - 3, 0);
  score.height = std::max(mesures.y - score.y - 3, 0);
  Right_of(scroll_moins, score, 3, false);
  Below(lift_v, scroll_plus, 2);
  Centre_on(lift_v, scroll_plus);
  lift_v.height = std::max(scroll_moins.y - lift_v.y - 2, 0);
}

window::Rect Version_rect() {
  return version_rect;
}

}  // namespace layout_pkg
