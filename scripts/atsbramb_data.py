#!/usr/bin/python3
"""Writes the dating-chat app's built-in data: data/atsbramb/bramblo.json (the fictional
profiles and the phrase table) and one drawn portrait per profile in data/atsbramb/p/.
The portraits are simple Pillow illustrations, not photographs. Deterministic: the same
files every run. Usage: scripts/atsbramb_data.py [OUT_DIR]"""
import json
import os
import random
import sys

from PIL import Image, ImageDraw

FEMALE = ["Abby", "Alma", "Annie", "Bea", "Bonnie", "Callie", "Cora", "Daisy", "Della", "Edie", "Elsie",
          "Faye", "Georgia", "Hattie", "Hazel", "Ivy", "Josie", "June", "Kit", "Lacey", "Lottie", "Lula",
          "Mabel", "Maggie", "Marla", "Nell", "Nora", "Opal", "Pearl", "Penny", "Reba", "Rosie", "Ruby",
          "Sadie", "Shay", "Tess", "Trudy", "Vera", "Willa", "Wren", "Winnie", "Yvette", "Zelda", "Dottie"]
MALE = ["Abe", "Amos", "Beau", "Boone", "Cal", "Clint", "Colt", "Dale", "Dusty", "Earl", "Eli", "Emmett",
        "Gus", "Hank", "Hollis", "Ike", "Jed", "Jesse", "Judd", "Lane", "Levi", "Luke", "Merle", "Milo",
        "Nash", "Ned", "Otis", "Quinn", "Ray", "Reid", "Roscoe", "Rusty", "Silas", "Tate", "Travis", "Tucker",
        "Virgil", "Wade", "Walt", "Wes", "Wyatt", "Zeke"]
JOBS = ["Vet tech", "Nurse", "Teacher", "Mechanic", "Welder", "Rancher", "Baker", "Electrician",
        "Park ranger", "Paramedic", "Barber", "Librarian", "Carpenter", "Diner cook", "Firefighter",
        "Hairdresser", "Accountant", "Lineman", "Dispatcher", "Farrier", "Florist", "Surveyor",
        "Bus driver", "Pharmacist", "Beekeeper", "Auctioneer", "Photographer", "Crop duster pilot"]
TOWNS = ["Ames, IA", "Reno, NV", "Flagstaff, AZ", "Bend, OR", "Eureka, CA", "Boise, ID", "Moab, UT",
         "Laramie, WY", "Taos, NM", "Abilene, TX", "Salina, KS", "Kearney, NE", "Bozeman, MT", "Yakima, WA",
         "Durango, CO", "Enid, OK", "Joplin, MO", "Fargo, ND", "Pierre, SD", "Tulare, CA", "Elko, NV",
         "Odessa, TX", "Pueblo, CO", "Medford, OR"]
TAGS = ["Hiking", "Country music", "Fishing", "Cooking", "Dogs", "Horses", "Camping", "Road trips",
        "Baking", "Gardening", "Line dancing", "Board games", "Classic cars", "Karaoke", "Cats",
        "Photography", "Stargazing", "Kayaking", "Reading", "Rodeo", "Barbecue", "Thrifting", "Bowling",
        "Motorcycles", "Coffee", "Movies", "Yoga", "Painting"]
LOOKING = ["Something real", "Good company", "Let's see where it goes", "A partner in crime",
           "Someone to laugh with", "Long talks and longer drives", "A best friend first", "My plus one"]
QUESTIONS = ["My ideal Sunday", "Green flag I look for", "Two truths and a lie", "The way to my heart",
             "I'm weirdly good at", "My go-to karaoke song", "Best road trip I took", "A perfect first date",
             "I geek out on", "My simple pleasures", "Don't be mad if I"]
ANSWERS = {
    "My ideal Sunday": ["Pancakes, a long walk and a nap", "Fishing at dawn, tacos at noon",
                        "Farmers market, then the porch swing"],
    "Green flag I look for": ["You're kind to waiters", "You call your mom", "You laugh at yourself"],
    "Two truths and a lie": ["I've seen a tornado, I can juggle, I hate pie",
                             "I was born in a snowstorm, I own three hats, I've never been late"],
    "The way to my heart": ["Good coffee and honest words", "Fresh peach cobbler", "Making me laugh"],
    "I'm weirdly good at": ["Parallel parking a trailer", "Guessing the weather", "Remembering birthdays"],
    "My go-to karaoke song": ["Anything with a fiddle in it", "The slow one everybody knows",
                              "Whatever gets the room singing"],
    "Best road trip I took": ["Down the coast with the windows open", "Across the plains in a borrowed van",
                              "Three days, two flat tires, one great view"],
    "A perfect first date": ["Diner pie and a long talk", "A county fair and a ferris wheel",
                             "A walk by the river at sunset"],
    "I geek out on": ["Old maps", "Weather radar", "Engines and how they work"],
    "My simple pleasures": ["Rain on a tin roof", "The first cup of coffee", "A clean kitchen"],
    "Don't be mad if I": ["Steal your fries", "Sing in the car", "Stop for every yard sale"],
}
BIO_A = ["Small-town {g} with a big laugh.", "Early riser, late talker.", "Born and raised near {t}.",
         "I work hard and I rest harder.", "Happiest with dirt on my boots.", "Coffee first, then we talk."]
BIO_B = ["I spend weekends {tag}.", "Ask me about {tag}.", "You'll usually find me {tag}.",
         "My friends say I'm the one who plans the trips."]
BIO_C = ["Looking for someone who can keep up.", "Be honest and we'll get along fine.",
         "Let's grab a pie and see.", "Bonus points if you like dogs."]
OPENERS = ["Hey there! How's the road treating you?", "Well hi! What are you hauling today?",
           "Hey! You look like you tell good stories.", "Howdy! Where are you headed?",
           "Hi! Long day behind the wheel?", "Hey you. Tell me something good."]
DOING = {"Hiking": "on the trails", "Fishing": "at the lake", "Cooking": "in the kitchen",
         "Camping": "out camping", "Gardening": "in the garden", "Horses": "at the stables"}


def profiles():
    rnd = random.Random(8200)
    out = []
    names = [(n, "f") for n in FEMALE] + [(n, "m") for n in MALE]
    rnd.shuffle(names)
    for i, (name, g) in enumerate(names):
        age = 22 + (i * 17 + rnd.randrange(9)) % 41  # 22 to 62
        tags = rnd.sample(TAGS, 4)
        town = TOWNS[(i * 7) % len(TOWNS)]
        qs = rnd.sample(QUESTIONS, 3)
        tag = tags[0].lower()
        bio = " ".join([rnd.choice(BIO_A).format(g="girl" if g == "f" else "guy", t=town.split(",")[0]),
                        rnd.choice(BIO_B).format(tag=DOING.get(tags[0], "into " + tag)), rnd.choice(BIO_C)])
        out.append({
            "photo": name.lower(), "name": name, "age": age, "g": g, "job": JOBS[(i * 5) % len(JOBS)],
            "town": town, "miles": 2 + (i * 29) % 71, "looking": LOOKING[i % len(LOOKING)],
            "likes": round(0.55 + (i * 37 % 26) / 100, 2), "bio": bio, "opener": OPENERS[i % len(OPENERS)],
            "tags": tags, "prompts": [{"q": q, "a": rnd.choice(ANSWERS[q])} for q in qs],
        })
    # Make sure the stated ranges are reached at both ends.
    out[0]["age"], out[1]["age"], out[2]["miles"], out[3]["miles"] = 22, 62, 2, 72
    out[4]["likes"], out[5]["likes"] = 0.55, 0.8
    return out


POOLS = {
    "greet": ["Hey {me}! Good to hear from you.", "Hi there! How's the road?", "Hey hey! What's up?",
              "Well hello, {me}!", "Howdy! Glad you wrote.", "Hi! I was hoping you'd say hi."],
    "greetAgain": ["Hi again :)", "Hey, you're back!", "Hello again, {me}."],
    "hru": ["Pretty good! Long day at work but I'm smiling. You?", "Doing great, thanks for asking. How about you?",
            "Not bad at all. Just got home. How's your day?", "Good! Tired, but good. You?",
            "Better now. How's the drive?"],
    "wyd": ["Just got off work, putting my feet up.", "Making dinner and thinking about {tag}.",
            "Not much, winding down. You?", "Planning my weekend. Any ideas?"],
    "about": ["I'm {ajob} in {town}, I love {tag} and {tag2}.", "Simple life: work, {tag}, good people.",
              "{bio1} What about you?"],
    "job": ["I'm {ajob}. Keeps me busy!", "I work as {ajob} in {Town}. I like it most days.",
            "{Job}, going on a few years now.", "I'm {ajob}. What's hauling like?"],
    "jobAgain": ["Still {ajob}, still busy, ha.", "Same job as yesterday, {me} :)"],
    "myJob": ["So what's it like being {amyjob}?", "Do you like being {amyjob}?"],
    "age": ["I'm {age}. Old enough to know better, ha.", "{age}, and proud of it."],
    "town": ["I live in {Town}. Quiet, but I love it.", "{Town}! Best diner pie around.",
             "I'm in {Town}, about {dist} from you.", "Born in {Town}, never left for long."],
    "pets": ["I don't have pets right now, but I'd love one.", "Animals are great. Do you have any?",
             "I'm more of a plant person, honestly."],
    "petsLove": ["I love animals! Mine are my whole world.", "You just said my favorite word.",
                 "Don't get me started on animals, I'll never stop."],
    "farm": ["There's farmland all around {Town}.", "My uncle farms, I help at harvest.",
             "Nothing beats the smell of fresh hay.", "Tractors are cooler than people think.",
             "I grew up chasing chickens.", "Harvest season is the best season.", "Cows are so underrated."],
    "food": ["I could eat tacos every day.", "Best meal I know is a diner breakfast.",
             "I make a mean peach pie.", "Are you a steak or a barbecue person?"],
    "music": ["I love old country songs.", "Music in the car, always loud.", "What are you listening to on the road?"],
    "weekend": ["Weekends are for {tag}.", "Sleeping in, then {tag}. You?", "My perfect weekend is slow and sunny."],
    "hobby": ["I'm really into {tag} lately.", "{Tag} and {tag2}, mostly.", "I just picked up {tag}. You?",
              "Anything outside. What do you do for fun?"],
    "joke": ["Why did the tractor blush? It saw the farmer's daughter plow.", "I'd tell you a road joke but it's a long one.",
             "What do you call a sleeping truck? A snore-haul.", "I only know bad jokes. Good ones cost extra."],
    "compliment": ["Aw, thank you! You're sweet.", "Stop it, you're making me blush.", "That's really nice of you to say.",
                   "Ha, you're not so bad yourself.", "Well that made my day."],
    "lol": ["Haha", "Lol you're funny", "Ha! Okay that got me.", "Hehe :)"],
    "thanks": ["Anytime!", "Of course :)", "You're welcome, {me}."],
    "back": ["Oh I'm good, just relaxing.", "Me? Same old, same old.", "Ha, I asked first!"],
    "q": ["Good question. Let me think about that one.", "Hmm, I'd say yes?", "I'm not sure! What do you think?",
          "Ha, depends on the day."],
    "swear": ["Whoa, language, driver!", "Easy there, ha.", "Someone's had a long day."],
    "crude": ["Not into that kind of talk. Keep it nice?", "Whoa, slow down. That's not me.",
              "Let's keep it friendly, okay?", "Hmm, no. Try again, nicely."],
    "unmatch": ["I don't think this is going to work. Take care.", "Yeah, no. Bye.", "I'm out. Drive safe."],
    "dateYes": ["Yes! I'd love that.", "Okay, it's a date :)", "I thought you'd never ask!"],
    "dateEarly": ["Slow down, cowboy, we just started talking!", "Maybe! Tell me a bit more about you first.",
                  "Ha, buy me a coffee first. Well, after we chat more."],
    "dateAgain": ["We already have a date, silly!", "Can't wait for our date :)"],
    "hint": ["You know, I've been wanting to try the diner in {Town}..."],
    "bye": ["Talk soon!", "Night, {me}!", "Drive safe!", "Bye for now :)", "Go get some rest."],
    "other": ["Ha, tell me more.", "Oh really?", "I like the way you think.", "That's interesting!",
              "Mm, go on.", "You're fun to talk to.", "Okay, I'm listening.", "No way!", "Ha, that's fair.",
              "I can see that."],
}
GROUPS = {
    "rude": ["Not cool.", "Please be nice.", "That's rude."],
    "bye": ["Bye!", "See you!", "Take care!"],
    "hru": ["Good, you?", "I'm fine, thanks.", "All good here."],
    "hi": ["Hi!", "Hey!", "Hello there!"],
    "nice": ["Thanks!", "Aw, sweet.", "You're kind."],
    "lol": ["Haha", "Lol", "Ha!"],
    "job": ["I work as %s.", "%s, that's me.", "Work is work: %s."],
    "town": ["I'm from %s.", "%s is home.", "Ever been to %s?"],
    "farm": ["Farm life!", "I love the fields.", "Harvest is coming."],
    "likes": ["I like %s.", "%s is my thing.", "Have you tried %s?"],
    "q": ["Good question!", "Hmm, maybe?", "Not sure!"],
    "other": ["Ha.", "Oh?", "Tell me more."],
}
SINGLES = {
    "cp_date_r_tagDefault": "being outside", "cp_date_r_jobDefault": "a bit of everything",
    "cp_date_town": "town", "cp_bramb_farmerDefault": "farmer", "cp_bramb_youDefault": "you",
    "cp_date_plan": "It's a date! 7pm at the diner in %s. Don't be late ;)", "cp_bramb_unmatched": "%s unmatched you",
    "cp_bramb_q_hi": "Hey! How's your day going?", "cp_date_o1": "Hi! Your profile made me smile.",
    "cp_date_o2": "Hey there, what are you up to?",
    "cp_bramb_q1": "What do you do for fun?", "cp_bramb_q2": "What do you do for work?",
    "cp_bramb_q3": "How was your day?", "cp_bramb_q4": "Tell me a joke", "cp_bramb_q5": "Tell me about {town}",
    "cp_bramb_q6": "Do you like {tag}?", "cp_bramb_q7": "What's your ideal weekend?",
    "cp_bramb_q8": "Want to grab dinner sometime?", "cp_bramb_qRide": "Want to ride along while I check the fields?",
    "cp_date_look1": "Looking for love", "cp_date_look2": "Looking for friends", "cp_date_look3": "Looking for fun",
    "cp_date_look4": "Not sure yet", "cp_date_lookingFor": "Looking for", "cp_date_other": "Other",
    "cp_date_o3": "Nice to match with you!", "cp_bramb_quick": "Quick replies", "cp_bramb_pr_date": "A perfect first date",
    "cp_bramb_pr_green": "Green flag I look for", "cp_bramb_pr_song": "My go-to karaoke song",
    "cp_bramb_pr_sunday": "My ideal Sunday", "cp_bramb_pr_truck": "My dream truck",
}


def phrases():
    t = {}
    for pool, lines in POOLS.items():
        for i, line in enumerate(lines, 1):
            t["cp_bramb_r_%s_%d" % (pool, i)] = line
    for grp, lines in GROUPS.items():
        for i, line in enumerate(lines, 1):
            t["cp_date_r_%s%d" % (grp, i)] = line
    t.update(SINGLES)
    assert len(t) == 187, len(t)
    return t


def portrait(p, path):
    rnd = random.Random(p["name"])
    w = h = 240
    bg = tuple(rnd.randrange(120, 230) for _ in range(3))
    im = Image.new("RGB", (w, h), bg)
    d = ImageDraw.Draw(im)
    skin = rnd.choice([(241, 204, 170), (224, 172, 132), (198, 134, 92), (141, 85, 54), (255, 220, 190)])
    hair = rnd.choice([(40, 28, 20), (110, 70, 30), (200, 160, 80), (150, 50, 30), (90, 90, 90), (20, 20, 20)])
    shirt = tuple(rnd.randrange(30, 200) for _ in range(3))
    d.ellipse([40, 170, 200, 330], fill=shirt)  # shoulders
    d.rectangle([105, 140, 135, 185], fill=skin)  # neck
    if p["g"] == "f":
        d.ellipse([55, 40, 185, 200], fill=hair)  # long hair behind
    d.ellipse([70, 50, 170, 165], fill=skin)  # face
    d.chord([66, 38, 174, 120], 180, 360, fill=hair)  # hair on top
    for ex in (100, 140):
        d.ellipse([ex - 6, 100, ex + 6, 110], fill=(255, 255, 255))
        d.ellipse([ex - 3, 102, ex + 3, 108], fill=(40, 40, 60))
    d.arc([100, 115, 140, 145], 20, 160, fill=(150, 60, 60), width=3)  # smile
    if p["g"] == "m" and rnd.random() < 0.4:
        d.chord([78, 120, 162, 170], 0, 180, fill=hair)  # beard
        d.arc([100, 115, 140, 145], 20, 160, fill=(150, 60, 60), width=3)
    if rnd.random() < 0.3:  # a hat
        d.ellipse([50, 52, 190, 72], fill=(120, 80, 40))
        d.rectangle([85, 20, 155, 62], fill=(120, 80, 40))
    im.save(path, "JPEG", quality=80)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data", "atsbramb")
    os.makedirs(os.path.join(out, "p"), exist_ok=True)
    ps = profiles()
    assert len(ps) == 86 and sum(p["g"] == "f" for p in ps) == 44
    with open(os.path.join(out, "bramblo.json"), "w") as f:
        json.dump({"profiles": ps, "text": phrases()}, f, indent=1, ensure_ascii=False)
        f.write("\n")
    for p in ps:
        portrait(p, os.path.join(out, "p", p["photo"] + ".jpg"))


if __name__ == "__main__":
    main()
