/*
 * Supplies the built-in vocabulary for the benchmark text generator as one raw string literal of
 * words, ordered from most to least frequent, separated by single spaces and by the line ends
 * inside the literal. splitWords in english_text.cpp splits only on ' ' and '\n', so a tab or
 * other separator would become part of a word. Some words appear more than once; the splitter
 * keeps only the first, so a word's rank is the position where it first appears. Each word should
 * start with a lowercase letter, because appendSentence capitalizes by shifting the first
 * character by 'A' - 'a'.
 */
#include "english_words.h"

namespace vesk::bench {
namespace {

// Most frequent first: function words, then common verbs, nouns, adjectives
// and adverbs, then a long tail of less frequent words.
constexpr std::string_view kWords = R"(the of and to a in is that it was for on he with as i his be at by
you had not are but from or have an they which one were her all she there would their we him been has when
who will more no if out so said what up its about into than them can only other new some could time these two
may then do first any my now such like our over man me even most made after also did many before must through
back years where much your way well down should because each just those people mr how too little state good
very make world still own see men work long get here between both life being under never day same another
know while last might us great old year off come since against go came right used take three states himself
few house use during without again place american around however home small found mrs thought went say part
once general high upon school every don does got united left number course war until always away something fact
though water less public put think almost hand enough far took head yet government system better set told
nothing night end why called eyes find going look asked later knew point next program city business give
group toward young days let room president side social given present several order national possible rather
second face per among form important often things looked early white case john become large big need four
within felt along children saw best church ever least power development thing light seemed family interest
want members mind country area others done turned although open god service certain kind problem began different
door thus help sense means whole matter perhaps itself york times law human line above name example action
company hands local show whether five history gave today either act feet across taken past quite anything
having seen death experience body word half really week field car words already information tell together
college shall money period held keep sure probably free seems real behind cannot political air question making
office brought whose special heard major problems ago became federal moment study available known result
street economic boy position reason change south board individual job areas society west close turn love
community true court force full seem am police age wife effect million period doing sound similar yes upon
level food music cent else six themselves value evidence nature private program front leave research
history feel plan months control common black rate particular cost clear short center military heart stood
series developed hundred nor office subject figure type pressure further services means special morning
student strength policy west basis wanted hard miss support return training including ten girl north
personal difficult report feeling questions working private late move paper art value boys sometimes class
higher top central outside final road report continued students private whom effort provide care bring
table hope army building involved expected complete land letter simply stage physical hours spirit
method century clearly modern beyond reached bed main material lost needed red foreign increase party data
ideas wrong book knowledge child led tax added hair religious mother dark someone sent finally average
quality father natural obtained schools town list defense cut friends market eye toward range industry voice
pay whatever below language rest lines meeting test gone practice hall price record ran recent river thinking
account follow single seven bad heavy trying stand groups increased person trade reached especially
figures living including cold unit girls island floor moved minutes considered miles sort industrial future
nearly ready according game beautiful start written member variety meet direction medical instead nation
summer soon blue everything returned attention necessary lay forms factors amount picture cause sun statement
hour design space peace total difference earth labor material moral answer indeed shows greater hold
poor entire purpose play living decided kept born likely basic ones serious respect hit chance concerned
forward women daily developed week coming knew situation reading saying member lower generally easy parts
friend earlier simple fine story trial built wall talk weeks note whether usually walked stop particularly
plan produced action fire approach activity temperature freedom hope firm costs radio pattern effective
obviously normal moving running letters deal western organization gives charge spring feed fall carried
effects opened nations bill lead evening hot building distance piece wish nuclear ground manner reasons
tried forces image changes bit strong loss activities construction standing seemed cases shot stock
worked actually financial arms student met merely suddenly meaning immediately literature ways appeared
determined leaders bring beginning sales aid expect operation population science pretty follows stay
employees complete sign doubt cross hospital technical trouble directly progress reality sat caught husband
hotel patient religion secretary cities audience wide boat minute leader conference planning proper
performance letters looking thousand writing hearing teeth march theory sight analysis drive fear meaning
claim stopped base raised heat quickly income wait opportunity played names fight easily writer dinner
region wanted allowed glass chief kitchen wind current hold speak slowly ship dead clothes played wonder
ball sitting memory trees leg remember gun sky author cover animal popular agreed surface nice agent
window dog rise contact opinion growth serve poetry hair manager bottom created speed soldiers
capital heavy master degree press mean lack summer mouth normal quickly extent dress ways bright camp
legal attack weight dollars expression faith camp nevertheless picked tomorrow closed facilities sold
smiled somewhat exactly brown successful neck responsibility scene beauty minister machine library
evidence volume entered measure anyone sea learn laughed prepared related conditions completely
original broke increasing actual shape flat difficulty remained principle foot bank unless truth
subjects article stations sheet forth speech famous mark fashion considerable paid lived step
tradition character relations friendly consider wrote arrived ahead officer reaction vocational judge
lady blood immediate cattle hearing strange spent determine operating waiting walk dance observed
pieces wore pleasure treatment share lost happy chair possibility responsible difficult stress lie
winter ready feature twenty gas hardly hours apparently farm finding independent neither fit
plane pool faculty catch rich horse stone advantage trained district tree plant cause regular
sources drink rules fiscal fixed opening unity bridge sharp silence conduct choice sent coffee
everyone spoke mile sounds brother aware bought regard dropped hills shop heavy colour color fully
warm yard talking ice coast mission forced edge gold fresh cool square jazz kill green larger
address quiet brief happened path circle notes agreement wall kid task advance dust visit tall
proof smile corner bear cost wild sister cell bitter pale grow salt winter prevent breakfast
garden sing dream cloud wave noise slept distant shoulder steel valley rain mountain lake fell
hole ocean smoke flight empty birds solid lift mere rock tiny route nose walls pocket coat
stairs glance grass lips shadow whisper bread sudden bottle crowd desk flower sand wheel roof
paint village guard chest brain writer skin height storm fighting shirt sheep silver teacher
trip engine dry dinner tea milk fruit egg cook bath sugar cake meat butter soup plate cup knife
fork spoon bowl table chair sofa lamp clock picture mirror curtain carpet pillow blanket towel
soap brush comb key lock gate fence yard garden path bridge tunnel station airport harbour
market shop bank office factory farm school college university hospital church temple museum
theatre theater cinema restaurant kitchen bedroom bathroom garage cellar attic balcony stairs
elevator corridor hall lobby entrance exit window door floor ceiling wall roof chimney
morning afternoon evening night midnight noon dawn dusk today tomorrow yesterday week weekend
month year decade century spring summer autumn winter january february april june july august
september october november december monday tuesday wednesday thursday friday saturday sunday
journey travel voyage holiday vacation ticket passenger driver pilot captain sailor traveller
tourist guide map compass luggage suitcase passport border customs island continent desert
forest jungle meadow field hill mountain valley canyon cliff cave beach shore coast bay gulf
river stream lake pond sea ocean wave tide current island volcano glacier weather climate
storm thunder lightning snow ice frost fog mist wind breeze hurricane flood drought rainbow
temperature sunshine shade shadow darkness brightness colour orange yellow purple pink grey
gray violet golden crimson scarlet animal creature beast bird fish insect horse cow pig sheep
goat chicken duck goose rabbit mouse rat cat dog wolf fox bear deer lion tiger elephant monkey
snake frog whale dolphin shark eagle hawk owl crow sparrow bee ant butterfly spider worm
feather wing tail claw fur horn nest egg seed root branch leaf leaves flower blossom fruit
apple orange banana grape lemon cherry pear peach plum berry potato tomato onion carrot bean
pea corn wheat rice bread flour cheese honey oil vinegar pepper spice sauce salad dessert
breakfast lunch supper meal feast hunger thirst appetite taste smell touch sight hearing sense
feeling emotion joy sorrow anger fear hope despair love hate pride shame guilt envy jealousy
surprise wonder curiosity patience courage honesty kindness wisdom folly virtue vice sin grace
mercy justice fairness loyalty duty honour honor glory fame reputation dignity respect trust
doubt belief faith reason logic argument evidence proof theory idea notion concept thought
dream vision imagination memory mind soul spirit heart body head face eye ear nose mouth lip
tongue tooth chin cheek forehead neck shoulder arm elbow wrist hand finger thumb nail chest
back waist hip leg knee ankle foot toe bone muscle blood nerve skin hair beard brain lung
stomach liver kidney health illness disease fever cough cold pain wound injury cure medicine
doctor nurse patient surgeon dentist hospital clinic treatment therapy remedy pill drug
prescription recovery strength weakness energy fatigue rest sleep dream wake rise breathe
breath sigh laugh cry weep smile frown nod shake wave point touch hold grasp grip seize catch
throw toss drop lift carry bring fetch send receive accept refuse deny admit confess reveal
hide conceal discover explore search seek find lose gain win fail succeed attempt try manage
achieve accomplish complete finish begin start continue proceed pause stop cease end halt
arrive depart leave enter exit return remain stay wait hurry rush run walk march stroll wander
climb jump leap fly swim dive float sink sail ride drive steer park crash collide
speak talk say tell ask answer reply respond explain describe discuss argue debate agree
disagree suggest propose recommend advise warn threaten promise swear vow declare announce
report inform notify mention remark comment note observe notice watch see look gaze stare
glimpse peer listen hear overhear sound voice tone word phrase sentence paragraph chapter
page book volume novel story tale poem verse song music melody rhythm harmony chord note
instrument piano violin guitar drum flute trumpet orchestra band choir concert opera ballet
dance dancer singer musician composer artist painter sculptor poet novelist author writer
editor publisher reader critic journalist reporter photographer actor actress director
producer audience spectator crowd public citizen resident neighbour neighbor stranger
foreigner guest host visitor friend enemy rival partner colleague companion ally opponent
leader follower master servant slave owner tenant landlord employer employee worker labourer
farmer fisherman hunter miner carpenter builder engineer architect scientist chemist
physicist biologist mathematician philosopher historian scholar professor lecturer teacher
pupil student graduate lawyer judge jury witness criminal thief robber murderer prisoner
guard soldier officer general admiral colonel sergeant knight king queen prince princess
emperor empress duke lord lady noble peasant merchant trader banker clerk secretary manager
director chairman president minister senator governor mayor council committee parliament
congress senate assembly government administration authority power rule law regulation
policy decision judgment verdict sentence punishment penalty fine prison jail court trial
case crime offence offense justice right freedom liberty democracy election vote campaign
candidate party politics politician economy economics finance money cash coin note price
cost value wage salary income profit loss debt loan interest tax budget account payment
purchase sale trade commerce industry business company firm corporation enterprise market
shop store customer client consumer product goods service quality quantity supply demand
production manufacture factory machine tool device equipment instrument engine motor
vehicle automobile truck lorry bus train tram bicycle motorcycle ship boat yacht aircraft
airplane helicopter rocket satellite computer screen keyboard program software network
internet message letter telephone radio television newspaper magazine journal article
headline advertisement poster signal code cipher secret mystery puzzle riddle question
problem solution method technique skill talent ability capacity chance opportunity risk
danger threat safety security protection defence shelter refuge escape rescue help aid
support assistance cooperation competition conflict struggle battle war peace treaty
alliance victory defeat surrender attack invasion siege retreat advance weapon sword spear
arrow bow shield armour armor gun rifle cannon bomb explosion fire flame smoke ash heat
warmth coldness chill freeze melt boil burn cook bake roast fry grill stir mix pour fill
empty spill wash clean scrub wipe dust sweep polish repair fix mend break crack split tear
cut slice chop carve dig plant grow harvest gather collect store keep save spend waste
share divide multiply add subtract count measure weigh calculate estimate compare contrast
differ resemble match fit suit belong own possess contain include involve require need want
wish desire prefer choose select decide determine intend mean plan prepare arrange organize
design create invent develop improve increase decrease reduce expand extend stretch shrink
grow develop change alter adjust adapt transform convert turn twist bend fold wrap tie bind
fasten attach connect join unite separate detach release free loosen open shut close seal
cover uncover reveal display exhibit present offer give lend borrow owe pay buy sell trade
exchange replace substitute return restore recover regain retain maintain preserve protect
defend guard shelter shield hide bury dig uncover find discover recognize realize understand
comprehend grasp learn study teach train practise practice rehearse repeat remember recall
remind forget ignore neglect overlook notice observe perceive sense feel experience suffer
endure bear tolerate accept welcome greet invite entertain amuse please delight satisfy
disappoint annoy bother disturb trouble worry concern frighten scare terrify shock surprise
astonish amaze impress inspire encourage persuade convince influence affect effect cause
produce result follow lead guide direct command order instruct demand request beg plead
pray hope expect anticipate predict forecast foresee imagine suppose assume presume guess
wonder doubt question suspect believe trust rely depend count hang lean rest lie sit stand
kneel bow crawl creep slide slip stumble fall trip tumble roll spin rotate swing sway shake
tremble shiver vibrate quiver bounce shoot aim hit strike beat punch kick push pull drag
draw sketch paint write print type record copy note list mark sign label name title call
summon invite hire employ dismiss fire appoint elect nominate choose vote support oppose
resist fight struggle compete challenge dare risk venture gamble bet win lose tie score
rank rate judge assess evaluate examine inspect test check verify confirm prove disprove
establish found settle locate situate place put set lay position arrange order sort classify
group gather assemble build construct erect raise lower drop lift hoist pull haul tow push
shove press squeeze crush grind pound hammer nail screw bolt glue stick paste tape clip pin
quick slow fast rapid swift sudden gradual steady constant regular frequent rare occasional
usual unusual ordinary extraordinary normal strange odd peculiar curious familiar unknown
famous obscure clear vague obvious hidden plain simple complex complicated difficult easy
hard soft smooth rough sharp blunt thick thin wide narrow broad deep shallow high low tall
short long brief huge enormous vast immense tiny minute small little large big great grand
heavy light bright dim dark pale vivid dull shiny glossy rich poor wealthy cheap expensive
precious valuable worthless useful useless helpful harmful dangerous safe secure certain
uncertain sure doubtful possible impossible probable likely unlikely true false real
genuine fake honest dishonest loyal faithful brave bold fearful timid shy proud humble
modest gentle kind cruel harsh strict mild calm quiet silent noisy loud peaceful violent
fierce wild tame polite rude clever stupid wise foolish intelligent bright sensible silly
serious funny amusing pleasant unpleasant nice lovely beautiful pretty handsome ugly plain
attractive charming elegant graceful clumsy awkward neat tidy messy clean dirty fresh
stale new old ancient modern recent current former previous next following final initial
early late prompt punctual eager keen anxious nervous tense relaxed comfortable uncomfortable
happy glad cheerful merry sad unhappy miserable lonely alone together single double
empty full hollow solid liquid frozen warm hot cold cool wet dry damp moist sweet sour
bitter salty spicy delicious tasty awful terrible horrible dreadful wonderful marvellous
excellent superb perfect ideal splendid magnificent fine pure mixed whole entire partial
complete total absolute relative general specific particular special common rare unique
typical average main chief principal primary secondary minor major basic essential vital
necessary urgent important significant slight trivial crucial central local national
international foreign domestic native local regional rural urban public private personal
official formal informal legal illegal moral immoral social cultural political economic
financial commercial industrial agricultural scientific technical medical musical
historical natural artificial physical mental spiritual religious sacred holy divine
eternal temporary permanent brief lasting endless infinite limited free busy idle lazy
active passive alive dead living mortal immortal young elderly aged mature adult infant
always never often seldom rarely sometimes usually generally normally mostly mainly chiefly
largely partly nearly almost quite rather fairly pretty very extremely highly deeply
greatly hardly barely scarcely merely simply only just even still yet already soon
immediately instantly suddenly gradually slowly quickly rapidly eventually finally lastly
firstly secondly meanwhile afterwards later earlier before after then now here there
everywhere somewhere anywhere nowhere elsewhere inside outside above below beneath beside
behind beyond within without throughout across along around among between toward towards
upon onto into unto against despite except besides instead indeed certainly surely perhaps
maybe possibly probably obviously clearly evidently apparently naturally actually really
truly honestly frankly seriously exactly precisely approximately roughly about around
therefore thus hence consequently accordingly moreover furthermore besides however
nevertheless nonetheless otherwise anyway whereas although though unless whether while
whenever wherever whoever whatever whichever somehow anyhow somewhat altogether
aunt uncle cousin nephew niece grandfather grandmother grandson granddaughter parent son
daughter husband wife bride groom widow baby infant toddler teenager youth adult gentleman
madam sir fellow chap lad lass maid nanny tutor coach captain crew team club society league
union association organization institution foundation charity church chapel cathedral
monastery abbey convent castle palace mansion cottage cabin hut tent barn stable shed
warehouse workshop studio laboratory library gallery exhibition fair festival carnival
circus parade ceremony ritual tradition custom habit routine manner fashion style trend
mood atmosphere tone spirit character personality temper nature quality feature aspect
element factor component part portion section segment piece fragment bit scrap crumb drop
grain speck spot dot point line curve angle edge corner side surface layer level stage step
phase period era age epoch moment instant second minute hour season occasion event incident
accident episode adventure experience encounter meeting gathering visit trip tour excursion
expedition mission quest task job duty chore errand assignment project scheme plot plan
strategy tactic policy principle rule standard norm pattern model example sample specimen
instance illustration picture image portrait photograph painting drawing sketch diagram
chart graph table figure number digit amount sum total quantity dozen score hundred thousand
million billion half quarter third fraction percent degree rate ratio proportion scale size
length width height depth weight volume area space distance range extent limit boundary
frontier border edge margin)";

}  // namespace

// The literal has static storage, so the returned view, and every word view the generator keeps
// into it, stays valid for the whole run. Position in the text sets the sampling weight 1 / (rank
// + 1 + 2.7): "the" at rank 0 gets 1/3.7 ≈ 0.270 and "of" at rank 1 gets 1/4.7 ≈ 0.213, before
// both are normalized by the total. Moving a word earlier makes it more frequent in the generated
// prose and changes the output for every seed.
std::string_view englishWordsByFrequency() { return kWords; }

}  // namespace vesk::bench
