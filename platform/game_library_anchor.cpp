// Keeps razezade_game a valid library while a layer folder has no sources yet.
namespace { [[maybe_unused]] int game_library_anchor = 0; }
