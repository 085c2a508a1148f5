'''A media player on the session bus for the PC media tests

Run as a python3-dbusmock template:
  python3 -m dbusmock --template mpris_player.py -l calls.log -p '{"status": "Playing", ...}'
The bus name is org.mpris.MediaPlayer2.<MPRIS_DOUBLE_NAME> (default "vornplayer"), so one
bus can hold several players. Parameters (all optional): status, title, artist (a list),
album, length and position (microseconds), artUrl, trackid, desktop, identity, and the
flags canNext, canPrev, canSeek, canPlay, canPause, canControl. Every call is written to
the -l log; Next, Previous, PlayPause, Play, Pause, Seek and SetPosition change nothing but
PlaybackStatus (PlayPause, Play, Pause) and Position (SetPosition). Tests change the
properties with the Mock interface's UpdateProperties.
'''
import os

import dbus

BUS_NAME = 'org.mpris.MediaPlayer2.' + os.environ.get('MPRIS_DOUBLE_NAME', 'vornplayer')
MAIN_OBJ = '/org/mpris/MediaPlayer2'
MAIN_IFACE = 'org.mpris.MediaPlayer2.Player'
ROOT_IFACE = 'org.mpris.MediaPlayer2'
SYSTEM_BUS = False


def metadata(p):
    m = {'mpris:trackid': dbus.ObjectPath(p.get('trackid', '/org/vorn/track/1'))}
    if 'title' in p:
        m['xesam:title'] = dbus.String(p['title'])
    if 'artist' in p:
        m['xesam:artist'] = dbus.Array(p['artist'], signature='s')
    if 'album' in p:
        m['xesam:album'] = dbus.String(p['album'])
    if 'length' in p:
        m['mpris:length'] = dbus.Int64(p['length'])
    if 'artUrl' in p:
        m['mpris:artUrl'] = dbus.String(p['artUrl'])
    return dbus.Dictionary(m, signature='sv')


def load(mock, parameters):
    p = parameters
    mock.AddProperties(ROOT_IFACE, dbus.Dictionary({
        'Identity': p.get('identity', 'Vorn Test Player'),
        'DesktopEntry': p.get('desktop', ''),
        'CanQuit': False, 'CanRaise': False, 'HasTrackList': False,
        'SupportedUriSchemes': dbus.Array([], signature='s'),
        'SupportedMimeTypes': dbus.Array([], signature='s'),
    }, signature='sv'))
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        'PlaybackStatus': p.get('status', 'Playing'),
        'Metadata': metadata(p),
        'Position': dbus.Int64(p.get('position', 0)),
        'Volume': dbus.Double(1.0),
        'Rate': dbus.Double(1.0),
        'LoopStatus': 'None',
        'Shuffle': False,
        'CanGoNext': p.get('canNext', True),
        'CanGoPrevious': p.get('canPrev', True),
        'CanSeek': p.get('canSeek', True),
        'CanPlay': p.get('canPlay', True),
        'CanPause': p.get('canPause', True),
        'CanControl': p.get('canControl', True),
    }, signature='sv'))
    status = 'self.Set("%s", "PlaybackStatus", "%%s")' % MAIN_IFACE
    mock.AddMethods(MAIN_IFACE, [
        ('Next', '', '', ''),
        ('Previous', '', '', ''),
        ('Stop', '', '', status % 'Stopped'),
        ('Play', '', '', status % 'Playing'),
        ('Pause', '', '', status % 'Paused'),
        ('PlayPause', '', '',
         'self.Set("%s", "PlaybackStatus", "Paused" if self.Get("%s", "PlaybackStatus") == "Playing" '
         'else "Playing")' % (MAIN_IFACE, MAIN_IFACE)),
        ('Seek', 'x', '', ''),
        ('SetPosition', 'ox', '', 'self.Set("%s", "Position", dbus.Int64(args[1]))' % MAIN_IFACE),
        ('OpenUri', 's', '', ''),
    ])
    mock.AddMethods(ROOT_IFACE, [('Raise', '', '', ''), ('Quit', '', '', '')])
