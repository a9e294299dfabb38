#include "app/game_settings.h"

GameSettings gameSettings;
